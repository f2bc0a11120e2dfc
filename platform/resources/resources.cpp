/*
 * Keeps the dialogs, strings, menus and images of a module and finds them again by identifier. The
 * Add methods return the module, so a table can be built in one chained expression. The Find
 * methods return pointers into the module's own containers, so a result must not outlive the
 * module, and adding an image can invalidate image pointers handed out earlier.
 */
#include "resources/resources.h"

#include <cstdlib>

namespace res {

const ControlTemplate* DialogTemplate::FindControl(int id) const {
    if (id == -1) {
        return nullptr;
    }
    // If two controls share an identifier, the first in tab order is found.
    for (const ControlTemplate& control : controls) {
        if (control.nId == id) {
            return &control;
        }
    }
    return nullptr;
}

ResourceModule& ResourceModule::AddDialog(DialogTemplate dialog) {
    // The key is copied out first, so that it is not read from a dialog already moved from.
    int id = dialog.nId;
    m_dialogs[id] = std::move(dialog);
    return *this;
}

ResourceModule& ResourceModule::AddString(int id, std::string text) {
    m_strings[id] = std::move(text);
    return *this;
}

ResourceModule& ResourceModule::AddMenu(MenuTemplate menu) {
    int id = menu.nId;
    m_menus[id] = std::move(menu);
    return *this;
}

ResourceModule& ResourceModule::AddImage(ImageResource image) {
    m_images.push_back(image);
    return *this;
}

const DialogTemplate* ResourceModule::FindDialog(int id) const {
    auto it = m_dialogs.find(id);
    return it == m_dialogs.end() ? nullptr : &it->second;
}

const MenuTemplate* ResourceModule::FindMenu(int id) const {
    auto it = m_menus.find(id);
    return it == m_menus.end() ? nullptr : &it->second;
}

const std::string* ResourceModule::FindString(int id) const {
    auto it = m_strings.find(id);
    return it == m_strings.end() ? nullptr : &it->second;
}

std::string ResourceModule::LoadString(int id) const {
    const std::string* text = FindString(id);
    return text ? *text : std::string();
}

const ImageResource* ResourceModule::FindImage(ImageKind kind, int id, int width,
                                               int height) const {
    const ImageResource* best = nullptr;
    long bestDistance = 0;
    for (const ImageResource& image : m_images) {
        if (image.kind != kind || image.nId != id) {
            continue;
        }
        // The distance is the sum of both differences: for a wanted 30 x 30, a 32 x 32 image is 4
        // away and a 16 x 16 one 28. On a tie, and when no size is given, the image added first
        // stays.
        long distance =
            std::labs(long(image.nWidth) - width) + std::labs(long(image.nHeight) - height);
        if (width == 0 && height == 0) {
            distance = 0;
        }
        if (!best || distance < bestDistance) {
            best = &image;
            bestDistance = distance;
        }
    }
    return best;
}

std::string StripMnemonic(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\t') {
            break;
        }
        if (c == '&') {
            // Skipping the second '&' keeps it from being taken for a marker of its own. A single
            // '&' at the end is dropped.
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace res
