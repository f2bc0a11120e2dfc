// A resource module holding one dialog page, the smallest module a display
// table can be built over, for the session tests.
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

// A module named strName with one dialog nDialogId of the caption and size
// given, holding the controls in order.
inline res::ResourceModule MakePageModule(const char* strName, int nDialogId,
                                          const char* strCaption, int cx, int cy,
                                          std::initializer_list<PageControl> controls) {
    res::ResourceModule module(strName);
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
    return module;
}

}  // namespace mapitest
