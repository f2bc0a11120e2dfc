// Resource modules of dialog pages, the smallest a display table can be
// built over, for the tests of the session and of the renderers.
#pragma once

#include <initializer_list>

#include "resources/resources.h"

namespace mapitest {

// One control of the page: identifier, kind, text and place in dialog units.
struct PageControl {
    int nId;
    res::ControlKind kind;
    const char* text;
    res::Rect rect;
};

// Adds to module a dialog page nDialogId of the caption and size given,
// holding the controls in order.
inline void AddPage(res::ResourceModule& module, int nDialogId, const char* strCaption, int cx,
                    int cy, std::initializer_list<PageControl> controls) {
    res::DialogTemplate dialog;
    dialog.nId = nDialogId;
    dialog.strCaption = strCaption;
    dialog.cx = cx;
    dialog.cy = cy;
    for (const PageControl& entry : controls) {
        res::ControlTemplate control;
        control.nId = entry.nId;
        control.kind = entry.kind;
        control.strText = entry.text;
        control.rect = entry.rect;
        dialog.controls.push_back(control);
    }
    module.AddDialog(dialog);
}

// A module named strName with one such page.
inline res::ResourceModule MakePageModule(const char* strName, int nDialogId,
                                          const char* strCaption, int cx, int cy,
                                          std::initializer_list<PageControl> controls) {
    res::ResourceModule module(strName);
    AddPage(module, nDialogId, strCaption, cx, cy, controls);
    return module;
}

}  // namespace mapitest
