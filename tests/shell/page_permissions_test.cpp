/*
 * Tests the table of shell operations a page may call and the check that gates them.
 * granted_operation_keys is expected to hold 120 plugin keys, each once, in strictly increasing
 * byte order. is_operation_allowed takes the key, the calling window's label and whether the
 * request comes from the page's own origin. The cases expect a grant only for an exact key match,
 * from the window labelled exactly main, on its own origin.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "shell/logic/page_permissions.hpp"

namespace korvane::shell {
namespace {

TEST(PagePermissions, TableHoldsEachGrantedKeyOnceInByteOrder) {
    const auto keys = granted_operation_keys();
    ASSERT_EQ(keys.size(), 120u);
    EXPECT_EQ(keys.front(), "plugin:app|bundle_type");
    EXPECT_EQ(keys.back(), "plugin:window|unminimize");
    // greater_equal finds any neighbouring pair that is not strictly increasing, which catches
    // both duplicates and misordering.
    EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end())
        << "keys must be strictly increasing";
    for (const auto key : keys) {
        EXPECT_TRUE(key.starts_with("plugin:")) << key;
        EXPECT_NE(key.find('|'), std::string_view::npos) << key;
    }
}

TEST(PagePermissions, EveryOperationThePageUsesIsGranted) {
    for (const char* key :
         {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|set_size", "plugin:window|set_position",
          "plugin:window|center", "plugin:window|is_maximized", "plugin:window|maximize",
          "plugin:window|unmaximize", "plugin:window|hide", "plugin:window|inner_size",
          "plugin:window|outer_position", "plugin:window|start_dragging",
          "plugin:window|internal_toggle_maximize", "plugin:app|version"}) {
        EXPECT_TRUE(is_operation_allowed(key, "main", true)) << key;
    }
}

TEST(PagePermissions, CheckTable) {
    // Per the cases: trailing spaces, upper case, unknown plugins and labels that only start with
    // main are refused, and set_title, autostart and global-shortcut keys are not granted.
    const struct {
        const char* key;
        const char* window;
        bool own_origin;
        bool allowed;
    } cases[] = {
        {"plugin:window|set_size", "main", true, true},
        {"plugin:notification|notify", "main", true, true},
        {"plugin:window|is_visible", "main", true, true},
        {"plugin:window|set_title", "main", true, false},
        {"plugin:autostart|enable", "main", true, false},
        {"plugin:autostart|is_enabled", "main", true, false},
        {"plugin:global-shortcut|register", "main", true, false},
        {"plugin:global-shortcut|unregister_all", "main", true, false},
        {"plugin:nope|x", "main", true, false},
        {"plugin:window|set_size", "main2", true, false},
        {"plugin:window|set_size", "mainwindow", true, false},
        {"plugin:window|set_size", "Main", true, false},
        {"plugin:window|set_size", "", true, false},
        {"plugin:window|set_size", "main", false, false},
        {"plugin:window|hide ", "main", true, false},
        {"PLUGIN:window|hide", "main", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_operation_allowed(c.key, c.window, c.own_origin), c.allowed)
            << c.key << " from " << c.window << (c.own_origin ? "" : " (foreign)");
    }
}

TEST(PagePermissions, OwnCommandsAreNotShellOperations) {
    // Names without the plugin: prefix are the program's own commands and fall outside the shell
    // check; a bare plugin has no colon.
    EXPECT_FALSE(is_shell_operation("search"));
    EXPECT_FALSE(is_shell_operation("__ready"));
    EXPECT_FALSE(is_shell_operation("plugin"));
    EXPECT_TRUE(is_shell_operation("plugin:window|hide"));
    // The refusal text follows a fixed pattern that names the key.
    EXPECT_EQ(operation_refused_text("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
}

}  // namespace
}  // namespace korvane::shell
