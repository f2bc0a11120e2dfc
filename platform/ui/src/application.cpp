/*
 * Keeps the current application object and the resource modules, and serves dialogs, menus,
 * images, strings and icons out of them. Lookups go through the modules in a fixed order, the main
 * one first and then the extra ones as they were added, and stop at the first that can answer. A
 * CWinApp registers itself on construction, so one has to exist before AfxWinMain runs, which then
 * sets up Qt, runs the start hook, the event loop and the exit hook. The registered application,
 * the modules and the icon cache are state shared by the whole process.
 */
#include "ui/application.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <map>
#include <memory>

#include "internal.h"
#include "resources/resources.h"
#include "ui/graphics.h"

// An icon handle names one of these; they live until the process ends.
struct IconResource {
    QIcon icon;
};

namespace {

// Set by the latest constructor and cleared when that same object is destroyed; not owned.
CWinApp* g_pApp = nullptr;
// Not owned, like the extra modules: a module has to stay alive while it is registered here.
const res::ResourceModule* g_pMainModule = nullptr;
std::vector<const res::ResourceModule*> g_extraModules;

// Returns a copy, so a loop over the result is not disturbed when a module is added or removed
// meanwhile.
std::vector<const res::ResourceModule*> Modules() {
    std::vector<const res::ResourceModule*> all;
    if (g_pMainModule) {
        all.push_back(g_pMainModule);
    }
    all.insert(all.end(), g_extraModules.begin(), g_extraModules.end());
    return all;
}

// A function-local static is built on first use, so it is ready even for a call made during static
// initialisation.
std::map<UINT, std::unique_ptr<IconResource>>& IconCache() {
    static std::map<UINT, std::unique_ptr<IconResource>> cache;
    return cache;
}

}  // namespace

QIcon IconFromHandle(HICON hIcon) {
    return hIcon ? hIcon->icon : QIcon();
}

// An explicit name wins over the main module's. The module is consulted only here, so setting one
// later does not change the name.
CWinApp::CWinApp(const char* pszAppName) {
    if (pszAppName) {
        m_strAppName = pszAppName;
    } else if (g_pMainModule) {
        m_strAppName = g_pMainModule->Name();
    }
    g_pApp = this;
}

CWinApp::~CWinApp() {
    // With two objects, destroying the older one must leave the newer one registered.
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

// An override that returns false makes AfxWinMain skip the event loop; ExitInstance still runs.
bool CWinApp::InitInstance() {
    return true;
}
int CWinApp::ExitInstance() {
    return 0;
}

// The result tells the caller whether the command was handled.
bool CWinApp::OnCommand(UINT nID, UINT) {
    if (nID == ID_HELP) {
        OnHelp();
        return true;
    }
    return false;
}

void CWinApp::OnHelp() {}

void CWinApp::SetAppName(const std::string& name) {
    m_strAppName = name;
}

// Gathers the available sizes of one icon into a single QIcon and caches it by id. A hit stays
// valid after its module is removed; a miss is not cached, so a module added later can still
// supply the id.
HICON CWinApp::LoadIcon(UINT nIDResource) {
    auto& cache = IconCache();
    if (auto it = cache.find(nIDResource); it != cache.end()) {
        return it->second.get();
    }
    QIcon icon;
    for (const res::ResourceModule* module : Modules()) {
        for (int size : {16, 32, 48}) {
            const res::ImageResource* image =
                module->FindImage(res::ImageKind::Icon, static_cast<int>(nIDResource), size, size);
            if (!image || !image->pData) {
                continue;
            }
            QPixmap pixmap;
            // The size check keeps one image from being added twice: if requests for 32 and 48
            // both brought back a 32x32 image, it would go in once.
            if (pixmap.loadFromData(image->pData, static_cast<uint>(image->cbData), "PNG") &&
                !icon.availableSizes().contains(pixmap.size())) {
                icon.addPixmap(pixmap);
            }
        }
        // Stopping at the first module with a usable image keeps sizes from different modules from
        // being mixed in one icon.
        if (!icon.isNull()) {
            break;
        }
    }
    if (icon.isNull()) {
        return nullptr;
    }
    auto entry = std::make_unique<IconResource>();
    entry->icon = icon;
    // Taken before the move, which leaves entry null.
    HICON handle = entry.get();
    cache[nIDResource] = std::move(entry);
    return handle;
}

CWinApp* AfxGetApp() {
    return g_pApp;
}

std::string AfxGetAppName() {
    return g_pApp ? std::string(g_pApp->GetAppName()) : std::string();
}

CWnd* AfxGetMainWnd() {
    return g_pApp ? g_pApp->m_pMainWnd : nullptr;
}

// Returns 1 when no CWinApp has been constructed, otherwise the result of ExitInstance.
int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        return 1;
    }
    // Filled only if no QApplication exists yet; an existing one is reused and not destroyed here.
    // As a local it outlives the ExitInstance call below.
    std::unique_ptr<QApplication> qtApp;
    if (!QApplication::instance()) {
        qtApp = std::make_unique<QApplication>(argc, argv);
    }
    if (app->InitInstance()) {
        QApplication::exec();
    }
    return app->ExitInstance();
}

void AfxSetResourceModule(const res::ResourceModule* pModule) {
    g_pMainModule = pModule;
}

const res::ResourceModule* AfxGetResourceModule() {
    return g_pMainModule;
}

// Null and repeated modules are ignored; the order of the calls is the search order.
void AfxAddResourceModule(const res::ResourceModule* pModule) {
    if (pModule &&
        std::find(g_extraModules.begin(), g_extraModules.end(), pModule) == g_extraModules.end()) {
        g_extraModules.push_back(pModule);
    }
}

void AfxRemoveResourceModule(const res::ResourceModule* pModule) {
    g_extraModules.erase(std::remove(g_extraModules.begin(), g_extraModules.end(), pModule),
                         g_extraModules.end());
}

const res::DialogTemplate* AfxFindDialog(UINT nID) {
    for (const res::ResourceModule* module : Modules()) {
        if (const res::DialogTemplate* t = module->FindDialog(static_cast<int>(nID))) {
            return t;
        }
    }
    return nullptr;
}

const res::MenuTemplate* AfxFindMenu(UINT nID) {
    for (const res::ResourceModule* module : Modules()) {
        if (const res::MenuTemplate* m = module->FindMenu(static_cast<int>(nID))) {
            return m;
        }
    }
    return nullptr;
}

// The first module that answers wins, even if a later one holds a better fitting size.
const res::ImageResource* AfxFindImage(bool bIcon, UINT nID, int nWidth, int nHeight) {
    const res::ImageKind kind = bIcon ? res::ImageKind::Icon : res::ImageKind::Bitmap;
    for (const res::ResourceModule* module : Modules()) {
        if (const res::ImageResource* image =
                module->FindImage(kind, static_cast<int>(nID), nWidth, nHeight)) {
            return image;
        }
    }
    return nullptr;
}

// pFound may be null; it tells a missing id from a string that is empty.
std::string AfxLoadString(UINT nID, bool* pFound) {
    for (const res::ResourceModule* module : Modules()) {
        if (const std::string* s = module->FindString(static_cast<int>(nID))) {
            if (pFound) {
                *pFound = true;
            }
            return *s;
        }
    }
    if (pFound) {
        *pFound = false;
    }
    return {};
}

// The arguments are finished strings, so flags, width and precision are dropped: "%5d of %s" with
// "3" and "x" gives "3 of x". A conversion without an argument yields nothing, and surplus
// arguments are ignored.
std::string AfxFormat(const std::string& format, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Skip flags, width, precision and length up to the conversion.
        std::size_t j = i + 1;
        // A space counts as a flag, so in "100% sure" the "% s" is taken as a conversion; a
        // literal percent sign there has to be written "%%".
        while (j < format.size() &&
               std::string_view("-+ #0123456789.lhzjt").find(format[j]) != std::string_view::npos) {
            ++j;
        }
        if (j < format.size() &&
            std::string_view("sduixXc").find(format[j]) != std::string_view::npos) {
            if (next != args.end()) {
                out += *next++;
            }
            // Leaves i on the conversion letter; the loop's increment steps past it.
            i = j;
        } else {
            out += '%';  // not a conversion: keep it as written
        }
    }
    return out;
}

std::string AfxFormatString(UINT nID, std::initializer_list<std::string> args) {
    return AfxFormat(AfxLoadString(nID), args);
}
