// Plain-data descriptions of what a module carries besides its code: dialog
// templates, string tables, menus and images. A module (a program or a
// provider shared object) builds one ResourceModule from constant tables;
// the GUI layer turns its dialog templates into widgets and the MAPI
// subsystem's display-table builder takes control positions from them, so
// one description serves both.
//
// Nothing here knows Qt or MAPI. A ResourceModule is immutable once built
// and may be read from any number of threads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace res {

// What a control is. The names follow the common controls of a dialog.
enum class ControlKind {
    Static,  // a label; text may carry '&' mnemonics
    Edit,
    PushButton,
    DefaultButton,
    CheckBox,
    RadioButton,
    GroupBox,
    ComboBox,      // drop-down with an editable field
    DropDownList,  // drop-down list, not editable
    ListBox,
    TreeView,
    ListView,  // report-style list
    Icon,      // shows the icon resource named by nImageId
    Bitmap,    // shows the bitmap resource named by nImageId
    EtchedFrame,
    EtchedHorizontal,
};

// Style flags of a control. Several apply to one kind only; the others
// ignore them.
enum Style : std::uint32_t {
    Disabled = 1u << 0,
    Hidden = 1u << 1,
    TabStop = 1u << 2,
    Border = 1u << 3,
    GroupStart = 1u << 4,  // first control of a radio group or tab group
    VScroll = 1u << 5,
    HScroll = 1u << 6,
    AutoHScroll = 1u << 7,  // edit scrolls sideways
    AutoVScroll = 1u << 8,
    Password = 1u << 9,  // edit hides the typed characters
    ReadOnly = 1u << 10,
    Multiline = 1u << 11,
    WantReturn = 1u << 12,
    Sorted = 1u << 13,  // list box or combo box keeps its items sorted
    Notify = 1u << 14,  // list box reports double-clicks and selections
    CenterText = 1u << 15,
    RightText = 1u << 16,
    NoPrefix = 1u << 17,  // '&' is shown literally
    SingleSelection = 1u << 18,
    ShowSelectionAlways = 1u << 19,
    EditLabels = 1u << 20,   // tree or list: labels editable in place
    HasLines = 1u << 21,     // tree
    HasButtons = 1u << 22,   // tree
    LinesAtRoot = 1u << 23,  // tree
    AutoRadio = 1u << 24,
    AutoCheck = 1u << 25,
};

// Position and size in dialog units: x, y, width, height.
struct Rect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct ControlTemplate {
    int nId = -1;  // -1: a control without identifier
    ControlKind kind = ControlKind::Static;
    std::string strText;
    Rect rect;
    std::uint32_t ulStyle = 0;
    std::vector<std::string> initialItems;  // combo and list boxes
    int nImageId = 0;                       // Icon and Bitmap controls
};

// Dialog styles.
enum DialogStyle : std::uint32_t {
    ModalFrame = 1u << 0,
    Caption = 1u << 1,
    SystemMenu = 1u << 2,
    Popup = 1u << 3,
    ChildPage = 1u << 4,  // a property-sheet page
};

struct DialogTemplate {
    int nId = 0;
    std::string strCaption;
    int cx = 0;  // size in dialog units
    int cy = 0;
    std::string strFontName = "MS Sans Serif";
    int nPointSize = 8;
    std::uint32_t ulStyle = 0;
    std::vector<ControlTemplate> controls;  // in tab order

    // The control with the identifier, or null. Controls without identifier
    // (-1) are never found.
    const ControlTemplate* FindControl(int id) const;
};

struct MenuItem {
    int nCommandId = 0;   // 0 with an empty text: a separator
    std::string strText;  // may carry '&' and a "\t" accelerator
    bool bGrayed = false;
    std::vector<MenuItem> subItems;  // non-empty: a popup
    bool IsSeparator() const { return nCommandId == 0 && strText.empty() && subItems.empty(); }
    bool IsPopup() const { return !subItems.empty(); }
};

struct MenuTemplate {
    int nId = 0;
    std::vector<MenuItem> items;  // the top-level popups
};

enum class ImageKind { Icon, Bitmap };

// An image embedded in the binary, as the bytes of a PNG file.
struct ImageResource {
    int nId = 0;
    ImageKind kind = ImageKind::Bitmap;
    int nWidth = 0;
    int nHeight = 0;
    const unsigned char* pData = nullptr;
    std::size_t cbData = 0;
};

// All resources of one module, found by kind and identifier. Icon groups
// with several sizes are several ImageResource entries under one id.
class ResourceModule {
public:
    explicit ResourceModule(std::string name) : m_strName(std::move(name)) {}

    // Building: the last entry added under an id wins.
    ResourceModule& AddDialog(DialogTemplate dialog);
    ResourceModule& AddString(int id, std::string text);
    ResourceModule& AddMenu(MenuTemplate menu);
    ResourceModule& AddImage(ImageResource image);

    const std::string& Name() const { return m_strName; }

    // Lookups answer null when the module has no such resource.
    const DialogTemplate* FindDialog(int id) const;
    const MenuTemplate* FindMenu(int id) const;
    // The string with the identifier, or null.
    const std::string* FindString(int id) const;
    // The string, or an empty string when there is none.
    std::string LoadString(int id) const;
    // The image of the kind and id whose size is closest to (width, height);
    // any size when width and height are 0.
    const ImageResource* FindImage(ImageKind kind, int id, int width = 0, int height = 0) const;

private:
    std::string m_strName;
    std::map<int, DialogTemplate> m_dialogs;
    std::map<int, std::string> m_strings;
    std::map<int, MenuTemplate> m_menus;
    std::vector<ImageResource> m_images;
};

// The name of the function a shared object exports so that a loader can
// reach its resources: extern "C" const res::ResourceModule* <name>(void).
inline constexpr const char* kModuleResourcesSymbol = "MTModuleResources";
using ModuleResourcesFunction = const ResourceModule* (*)();

// Removes the '&' mnemonic markers of a control text ("&&" stays one '&')
// and cuts a "\t" accelerator part off.
std::string StripMnemonic(const std::string& text);

}  // namespace res
