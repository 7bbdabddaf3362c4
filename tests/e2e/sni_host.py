#!/usr/bin/python3
"""A small StatusNotifier host for the end-to-end tests, on the session bus the tests run in.

    sni_host.py serve <log file>
        Owns org.kde.StatusNotifierWatcher (and a host name) until ended; each item that registers is
        written to the log file as one JSON line {"service": sender, "path": object path}.
    sni_host.py activate <service> <path>
        The icon's secondary activation (what a middle click sends).
    sni_host.py menu <service> <path>
        Prints the item's menu as JSON: [{"id": n, "label": text, "type": text}, ...].
    sni_host.py click <service> <path> <menu item id>
        Clicks the menu item through the item's dbusmenu.

Uses GLib's D-Bus (python3-gi), hence Debian's own python3.
"""
import json
import os
import sys
import time

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def serve(log_path):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    items = []

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (where,) = parameters.unpack()
            # An item names either its bus name or its object path (then the sender is the service).
            service, item_path = (sender, where) if where.startswith("/") else (where, "/StatusNotifierItem")
            items.append(f"{service}{item_path}")
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps({"service": service, "path": item_path}) + "\n")
            connection.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                   "StatusNotifierItemRegistered", GLib.Variant("(s)", (items[-1],)))
        invocation.return_value(None)

    def on_get(connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)
    loop = GLib.MainLoop()

    def lost(*_):
        loop.quit()

    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, None, lost)
    Gio.bus_own_name_on_connection(bus, f"org.kde.StatusNotifierHost-{os.getpid()}",
                                   Gio.BusNameOwnerFlags.NONE, None, None)
    loop.run()


def call(bus, service, path, interface, method, args, reply_type=None):
    return bus.call_sync(service, path, interface, method, args,
                         GLib.VariantType.new(reply_type) if reply_type else None,
                         Gio.DBusCallFlags.NONE, 10000, None)


def menu_path(bus, service, path):
    reply = call(bus, service, path, "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")
    return reply.unpack()[0]


def menu(bus, service, path):
    reply = call(bus, service, menu_path(bus, service, path), "com.canonical.dbusmenu", "GetLayout",
                 GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    _, (_, _, children) = reply.unpack()
    entries = []
    for child in children:
        item_id, props, _ = child
        entries.append({"id": item_id, "label": props.get("label", ""), "type": props.get("type", "standard"),
                        "visible": props.get("visible", True), "enabled": props.get("enabled", True)})
    return entries


def main():
    command = sys.argv[1]
    if command == "serve":
        serve(sys.argv[2])
        return
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    service, path = sys.argv[2], sys.argv[3]
    if command == "activate":
        call(bus, service, path, "org.kde.StatusNotifierItem", "SecondaryActivate", GLib.Variant("(ii)", (0, 0)))
    elif command == "menu":
        print(json.dumps(menu(bus, service, path), ensure_ascii=False))
    elif command == "click":
        call(bus, service, menu_path(bus, service, path), "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (int(sys.argv[4]), "clicked", GLib.Variant("i", 0), int(time.time()))))
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
