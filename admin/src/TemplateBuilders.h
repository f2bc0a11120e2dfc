// Small builders for the administrator's dialog templates, shared by the
// files that describe them, and the templates those files describe besides
// the ones AdminResources.cpp builds itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "resources/resources.h"

namespace admin_templates {

inline res::ControlTemplate Control(int id, res::ControlKind kind, std::string text, int x, int y,
                                    int cx, int cy, std::uint32_t style = 0) {
    res::ControlTemplate control;
    control.nId = id;
    control.kind = kind;
    control.strText = std::move(text);
    control.rect = {x, y, cx, cy};
    control.ulStyle = style;
    return control;
}

inline res::ControlTemplate Label(std::string text, int x, int y, int cx, int cy) {
    return Control(-1, res::ControlKind::Static, std::move(text), x, y, cx, cy);
}

inline res::ControlTemplate Group(std::string text, int x, int y, int cx, int cy) {
    return Control(-1, res::ControlKind::GroupBox, std::move(text), x, y, cx, cy);
}

inline res::ControlTemplate Button(int id, std::string text, int x, int y,
                                   std::uint32_t style = 0) {
    return Control(id, res::ControlKind::PushButton, std::move(text), x, y, 50, 14,
                   res::TabStop | style);
}

inline res::DialogTemplate Dialog(int id, std::string caption, int cx, int cy,
                                  std::uint32_t style) {
    res::DialogTemplate dialog;
    dialog.nId = id;
    dialog.strCaption = std::move(caption);
    dialog.cx = cx;
    dialog.cy = cy;
    dialog.ulStyle = style;
    return dialog;
}

// The application icon in the bottom band of a page.
inline res::ControlTemplate PageIcon(int iconId) {
    res::ControlTemplate icon = Control(-1, res::ControlKind::Icon, "", 7, 208, 20, 20);
    icon.nImageId = iconId;
    return icon;
}

inline constexpr std::uint32_t kModal = res::ModalFrame | res::Caption | res::SystemMenu;
inline constexpr std::uint32_t kEditStyle = res::Border | res::TabStop | res::AutoHScroll;
inline constexpr std::uint32_t kComboStyle = res::Sorted | res::VScroll | res::TabStop;

// OK and Cancel at the bottom right of a modal dialog, their top at y.
void AddOkCancel(res::DialogTemplate& d, int y);

// Templates 135, 136, 142 and 144 (PageTemplates.cpp).
res::DialogTemplate MapPropertiesPage();
res::DialogTemplate ContainersPage();
res::DialogTemplate JoiningComposer();
res::DialogTemplate TablesSelector();

}  // namespace admin_templates
