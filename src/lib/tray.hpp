#pragma once
// The tray icon as the core describes it: its menu, its tooltip, and the mouse events it reports.
// The desktop side builds the icon from this description and reports clicks back.

#include <array>
#include <functional>
#include <string_view>

#include "util/result.hpp"

namespace korvane {

struct TrayMenuItem {
    std::string_view id;     // empty for the separator
    std::string_view label;
};

// In menu order; every item enabled, none with a keyboard accelerator.
inline constexpr std::array<TrayMenuItem, 7> kTrayMenu{{
    {"show", "打开 / 搜索"},
    {"today", "查看今日汇总"},
    {"reminders", "任务提醒"},
    {"settings", "设置"},
    {"about", "关于"},
    {"", ""},
    {"quit", "退出"},
}};

inline constexpr std::string_view kTrayIconId = "main";
inline constexpr std::string_view kTrayTooltip = "栖语匣 - 个人信息搜索和蒸馏工具 v1.0";

struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    enum class Button { Left, Right, Middle };
    Kind kind = Kind::Click;
    Button button = Button::Left;
    bool released = true;
};

class TrayHost {
public:
    virtual ~TrayHost() = default;
    // Builds the menu of kTrayMenu and the icon (id kTrayIconId, tooltip kTrayTooltip) and keeps it
    // for the rest of the run. `on_menu_item` receives a chosen item's id; `on_icon_event` the mouse
    // events on the icon (a desktop without icon clicks reports its primary activation as a released
    // single left click). The error is the desktop's text.
    virtual Status create_tray(std::function<void(std::string_view id)> on_menu_item,
                               std::function<void(TrayIconEvent)> on_icon_event) = 0;
};

}  // namespace korvane
