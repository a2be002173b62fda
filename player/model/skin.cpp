/*
 * Loads the skin profile once and answers each query by reading it. Every image name from the
 * profile goes through joined, which prefixes the root folder that load stored, so load must come
 * before any path query.
 */
#include "player/model/skin.h"

namespace player::model {

namespace {

std::string joined(const std::string& root, const std::string& name)
{
    // An unnamed image stays empty instead of becoming the root folder itself.
    if (name.empty())
        return "";
    const std::string path = platform::native_path(name);
    // A converted name starting with '/' is kept whole; otherwise exactly one slash joins it to
    // root, e.g. "res" and "img/play.jpg" give "res/img/play.jpg", as does "res/".
    if (path[0] == '/' || root.empty())
        return path;
    return root.back() == '/' ? root + path : root + "/" + path;
}

}  // namespace

bool Skin::load(const std::string& root)
{
    root_ = root;
    return profile_.load(joined(root, kSkinFile));
}

std::string Skin::background() const { return joined(root_, profile_.get_string("Background", "path", "")); }

std::string Skin::image(const std::string& name) const { return joined(root_, name); }

SkinButton Skin::button(const std::string& section) const
{
    SkinButton b;
    b.left = profile_.get_int(section, "left", 0);
    b.top = profile_.get_int(section, "top", 0);
    b.images[kNormal] = image(profile_.get_string(section, "normal", ""));
    b.images[kHover] = image(profile_.get_string(section, "hover", ""));
    // Pressed copies the hover path, since the profile has no key for it.
    b.images[kPressed] = b.images[kHover];
    b.images[kDisabled] = image(profile_.get_string(section, "disable", ""));
    b.tooltip = profile_.get_string(section, "tooltip", "");
    return b;
}

SkinPoint Skin::point(const std::string& section, const std::string& left_key, const std::string& top_key) const
{
    return {profile_.get_int(section, left_key, 0), profile_.get_int(section, top_key, 0)};
}

SkinRect Skin::rect(const std::string& section) const
{
    return {profile_.get_int(section, "left", 0), profile_.get_int(section, "top", 0),
            profile_.get_int(section, "right", 0), profile_.get_int(section, "bottom", 0)};
}

}  // namespace player::model
