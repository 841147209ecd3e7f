#include "shell/project1.h"

#include "shell/product.h"
#include "shell/unit1.h"
#include "vcl/application.h"

int Project1(vcl::Toolkit& toolkit) {
    vcl::TApplication application(toolkit);
    application.Initialize();
    application.SetTitle(product::kApplicationTitle);
    TForm1 form;
    Form1 = &form;
    application.SetMainForm(form);
    application.Run();
    Form1 = nullptr;
    return 0;
}
