/*
 * Describes the login dialog as data and hands it out in one shared module. The first call to
 * BdeLoginResources builds the template and adds it to the module; the function-local static then
 * keeps the result, so later calls return the same object and concurrent first calls still build
 * it once.
 */
#include "LoginResources.h"

#include <utility>

namespace {

res::ControlTemplate Control(int id, res::ControlKind kind, std::string text, int x, int y, int cx,
                             int cy, std::uint32_t style = 0) {
    res::ControlTemplate control;
    control.nId = id;
    control.kind = kind;
    control.strText = std::move(text);
    control.rect = {x, y, cx, cy};
    control.ulStyle = style;
    return control;
}

res::DialogTemplate LoginTemplate() {
    using res::ControlKind;
    constexpr std::uint32_t kEdit = res::Border | res::TabStop | res::AutoHScroll;
    res::DialogTemplate d;
    d.nId = IDD_BDE_LOGIN;
    d.strCaption = "Database Login";
    d.cx = 180;
    d.cy = 90;
    d.ulStyle = res::ModalFrame | res::Caption | res::SystemMenu;
    // Ids 1 and 2 are IDOK and IDCANCEL, the results a dialog ends with; labels and frames share
    // -1 because nothing looks them up. NoPrefix shows an & in a database name as it is, not as a
    // mnemonic mark.
    d.controls = {
        Control(-1, ControlKind::Static, "Database:", 12, 9, 34, 8),
        Control(IDC_LOGIN_DATABASE, ControlKind::Static, "", 55, 9, 112, 8, res::NoPrefix),
        Control(-1, ControlKind::Static, "&User Name:", 12, 30, 40, 8),
        Control(IDC_LOGIN_USER_NAME, ControlKind::Edit, "", 55, 28, 112, 13, kEdit),
        Control(-1, ControlKind::Static, "&Password:", 12, 48, 40, 8),
        Control(IDC_LOGIN_USER_PASSWORD, ControlKind::Edit, "", 55, 46, 112, 13,
                kEdit | res::Password),
        Control(1, ControlKind::DefaultButton, "OK", 69, 71, 50, 14, res::TabStop),
        Control(2, ControlKind::PushButton, "Cancel", 125, 71, 50, 14, res::TabStop),
        Control(-1, ControlKind::EtchedFrame, "", 5, 5, 170, 60),
        Control(-1, ControlKind::EtchedHorizontal, "", 6, 20, 170, 1),
    };
    return d;
}

res::ResourceModule BuildModule() {
    res::ResourceModule module("mtdb32login");
    module.AddDialog(LoginTemplate());
    return module;
}

}  // namespace

const res::ResourceModule& BdeLoginResources() {
    static const res::ResourceModule module = BuildModule();
    return module;
}
