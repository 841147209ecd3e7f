// Names and addresses the program shows or opens.
#pragma once

namespace product {

inline constexpr const char* kApplicationTitle = "Plintor Oskelde出品";
inline constexpr const char* kWindowCaption = "Zembrul 2.0  Oskelde网络 荣誉出品";
// Opened on close and from the link label. A placeholder host until the
// product has a site of its own.
inline constexpr const char* kProductPage = "https://www.example.com/?thread-index-fid-1-tid-201.htm";

}  // namespace product
