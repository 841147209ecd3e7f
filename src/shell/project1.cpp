#include "shell/project1.h"

#include "platform/desktop.h"
#include "shell/product.h"
#include "shell/unit1.h"
#include "vcl/application.h"

int Project1(vcl::Toolkit& toolkit, const std::string& pointList) {
    vcl::TApplication application(toolkit);
    application.Initialize();
    application.SetTitle(product::kApplicationTitle);
    // The window hides while it clicks: the pace must not drop with it.
    platform::desktop().keepPaceWhileHidden();
    TForm1 form;
    Form1 = &form;
    application.SetMainForm(form);
    form.LoadPointListOnShow(pointList);
    application.Run();
    Form1 = nullptr;
    return 0;
}
