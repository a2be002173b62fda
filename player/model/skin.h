// The skin file "res/GUI1024.ini": the background image, and for each
// control of the main window the images of its four states, where it sits
// and its tool tip. Image names are relative to the skin's root folder (the
// program's folder), with backslashes read as path separators.
//
// A missing key places a control at (0, 0) and leaves an image out; a
// missing section gives an empty rectangle, so a skin without
// "IDC_SLIDER_SEEK" gives the slider no width.
#pragma once

#include <string>

#include "platform/profile.h"

namespace player::model {

inline constexpr const char* kSkinFile = "res/GUI1024.ini";

enum ButtonState { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

struct SkinButton {
    int left = 0;
    int top = 0;
    // Full paths, empty where the skin names none. The skin names "normal",
    // "hover" and (slider buttons) "disable": pressed shows the hover image,
    // and a button without a "disable" image draws nothing while disabled.
    std::string images[4];
    std::string tooltip;
};

struct SkinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right > left ? right - left : 0; }
    int height() const { return bottom > top ? bottom - top : 0; }
};

struct SkinPoint {
    int left = 0;
    int top = 0;
};

class Skin {
public:
    // root: the folder the skin file and image names are relative to. False
    // when the file cannot be read (every control then sits at (0, 0)).
    bool load(const std::string& root);

    const std::string& root() const { return root_; }
    // The background image's full path ("" when the skin names none).
    std::string background() const;
    SkinButton button(const std::string& section) const;
    SkinPoint point(const std::string& section, const std::string& left_key = "left",
                    const std::string& top_key = "top") const;
    SkinRect rect(const std::string& section) const;
    // An image of the skin's folder by name ("img/pause.jpg").
    std::string image(const std::string& name) const;

private:
    std::string root_;
    platform::Profile profile_;
};

}  // namespace player::model
