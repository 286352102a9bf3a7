// The program block: ready the application, give it its title, create the
// main window, run the event loop until the window closes.
#include "Application.h"
#include "Unit1.h"

int main(int argc, char *argv[])
{
    TApplication Application(argc, argv);
    Application.SetTitle(QStringLiteral("Tavrimo by Skarvu"));
    Application.CreateForm(Form1);
    return Application.Run();
}
