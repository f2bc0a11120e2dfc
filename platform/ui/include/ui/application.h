// The application object and the module's resources.
//
// A program derives one class from CWinApp and creates exactly one object
// of it for the whole process (the program's theApp). AfxWinMain creates the Qt
// application, runs InitInstance and, when that returns true, the event
// loop. The program hands its resources to the layer once with
// AfxSetResourceModule; dialogs, strings, menus and images are then looked
// up there first and in the modules added with AfxAddResourceModule (a
// library's own resources) after it.
//
// GUI thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "ui/types.h"
#include "ui/wnd.h"

namespace res {
class ResourceModule;
struct DialogTemplate;
struct MenuTemplate;
struct ImageResource;
}  // namespace res

class CWinApp {
public:
    // Registers the object as the process's application; pszAppName (may
    // be null) becomes its name, else the main resource module's name.
    explicit CWinApp(const char* pszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up hook. False ends the program without an event loop.
    virtual bool InitInstance();
    // Runs after the event loop (or after a false InitInstance); its
    // result is the process exit code.
    virtual int ExitInstance();
    // Commands that reach the application (ID_HELP runs OnHelp).
    virtual bool OnCommand(UINT nID, UINT nCode);
    // The standard help handler. The program ships no help content, so it
    // does nothing.
    virtual void OnHelp();

    // The name titles every message box. Never null.
    const char* GetAppName() const { return m_strAppName.c_str(); }
    void SetAppName(const std::string& name);

    // Icon nIDResource of the resource modules (the 32 x 32 image and its
    // other sizes), or null. The application keeps the icon until it ends.
    HICON LoadIcon(UINT nIDResource);

    // The main window; message boxes and centred windows use it as owner.
    CWnd* m_pMainWnd = nullptr;

private:
    std::string m_strAppName;
};

// The application object, or null before it is constructed.
CWinApp* AfxGetApp();
// The application's name; empty when there is no application object.
std::string AfxGetAppName();
CWnd* AfxGetMainWnd();

// Creates the Qt application (unless one exists), runs the application
// object's InitInstance, its event loop when that returns true, and its
// ExitInstance. Returns the exit code; 1 without an application object.
int AfxWinMain(int argc, char** argv);

// Sets the program's resources; the module must outlive every use.
void AfxSetResourceModule(const res::ResourceModule* pModule);
const res::ResourceModule* AfxGetResourceModule();
// Adds a further module searched after the program's (a library's own
// resources). Adding a module twice has no effect.
void AfxAddResourceModule(const res::ResourceModule* pModule);
void AfxRemoveResourceModule(const res::ResourceModule* pModule);

// Lookups through all resource modules, the program's first; null when no
// module has the resource.
const res::DialogTemplate* AfxFindDialog(UINT nID);
const res::MenuTemplate* AfxFindMenu(UINT nID);
const res::ImageResource* AfxFindImage(bool bIcon, UINT nID, int nWidth = 0, int nHeight = 0);
// String nID; *pFound, when given, tells whether a module had it. An
// unknown string is empty.
std::string AfxLoadString(UINT nID, bool* pFound = nullptr);

// Fills the printf-style conversions of a format text from a resource with
// the arguments in order: %s, %d, %u, %i, %x, %c each take the next
// argument as text; "%%" is one '%'. Flags and widths are ignored. A
// conversion without an argument left is dropped. Arguments are never read
// as format text, so any text is safe to pass.
std::string AfxFormat(const std::string& format, std::initializer_list<std::string> args);
// String nID formatted as above.
std::string AfxFormatString(UINT nID, std::initializer_list<std::string> args);
