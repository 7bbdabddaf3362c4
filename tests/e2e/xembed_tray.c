/* A legacy (XEmbed) system tray for the end-to-end tests, the kind an older panel shows: it owns the
 * selection _NET_SYSTEM_TRAY_S<screen>, announces itself with the MANAGER message and embeds each
 * icon that asks to dock in a 24 x 24 socket of its own window, which sits at the given place and
 * holds nothing else (so that the middle of the window is the middle of the first icon). The log
 * file gets "manager" once the selection is its own, then "docked" when an icon is embedded. Runs
 * until ended.
 *
 *   xembed_tray <log file> <x> <y>
 *
 * Built by tests/e2e/run.sh. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <stdio.h>
#include <stdlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

enum { SYSTEM_TRAY_REQUEST_DOCK = 0, ICON_SIZE = 24 };

static GtkWidget *box;
static Atom opcode;
static FILE *log_file;

static void note(const char *line) {
    fprintf(log_file, "%s\n", line);
    fflush(log_file);
}

static void plug_added(GtkSocket *socket, gpointer unused) {
    (void)socket;
    (void)unused;
    note("docked");
}

static gboolean plug_removed(GtkSocket *socket, gpointer unused) {
    (void)socket;
    (void)unused;
    note("undocked");
    return FALSE; /* the socket goes with it */
}

/* Embeds outside the event filter, in a turn of the main loop of its own. */
static gboolean dock(gpointer data) {
    Window icon = (Window)GPOINTER_TO_SIZE(data);
    GtkWidget *socket = gtk_socket_new();
    gtk_widget_set_size_request(socket, ICON_SIZE, ICON_SIZE);
    g_signal_connect(socket, "plug-added", G_CALLBACK(plug_added), NULL);
    g_signal_connect(socket, "plug-removed", G_CALLBACK(plug_removed), NULL);
    gtk_box_pack_start(GTK_BOX(box), socket, FALSE, FALSE, 0);
    gtk_widget_show(socket);
    gtk_socket_add_id(GTK_SOCKET(socket), icon);
    return G_SOURCE_REMOVE;
}

/* An icon sends its dock request to the manager's window but names its own window in the event,
 * which GDK does not know: only a filter on every event sees it. */
static GdkFilterReturn filter(GdkXEvent *xevent, GdkEvent *event, gpointer unused) {
    (void)event;
    (void)unused;
    const XEvent *x = xevent;
    if (x->type != ClientMessage || x->xclient.message_type != opcode) return GDK_FILTER_CONTINUE;
    if (x->xclient.data.l[1] == SYSTEM_TRAY_REQUEST_DOCK) {
        g_idle_add(dock, GSIZE_TO_POINTER((gsize)x->xclient.data.l[2]));
    }
    return GDK_FILTER_REMOVE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc != 4) {
        fprintf(stderr, "usage: %s <log file> <x> <y>\n", argv[0]);
        return 2;
    }
    log_file = fopen(argv[1], "a");
    if (log_file == NULL) return 2;

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "e2e tray");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
    gtk_window_set_default_size(GTK_WINDOW(window), ICON_SIZE, ICON_SIZE);
    box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);

    GdkDisplay *display = gdk_display_get_default();
    Display *xdisplay = GDK_DISPLAY_XDISPLAY(display);
    GdkWindow *own = gtk_widget_get_window(window);
    Window manager = GDK_WINDOW_XID(own);
    char name[64];
    snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(xdisplay));
    Atom selection = XInternAtom(xdisplay, name, False);
    opcode = XInternAtom(xdisplay, "_NET_SYSTEM_TRAY_OPCODE", False);

    /* Icons lay themselves out by the orientation, and draw with the visual, that the tray names. */
    long orientation = 0; /* horizontal */
    XChangeProperty(xdisplay, manager, XInternAtom(xdisplay, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL,
                    32, PropModeReplace, (const unsigned char *)&orientation, 1);
    long visual = (long)XVisualIDFromVisual(DefaultVisual(xdisplay, DefaultScreen(xdisplay)));
    XChangeProperty(xdisplay, manager, XInternAtom(xdisplay, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID, 32,
                    PropModeReplace, (const unsigned char *)&visual, 1);

    gdk_window_add_filter(NULL, filter, NULL);
    const guint32 now = gdk_x11_get_server_time(own);
    XSetSelectionOwner(xdisplay, selection, manager, now);
    if (XGetSelectionOwner(xdisplay, selection) != manager) {
        fprintf(stderr, "another tray owns %s\n", name);
        return 1;
    }
    XClientMessageEvent announce = {0};
    announce.type = ClientMessage;
    announce.window = DefaultRootWindow(xdisplay);
    announce.message_type = XInternAtom(xdisplay, "MANAGER", False);
    announce.format = 32;
    announce.data.l[0] = now;
    announce.data.l[1] = (long)selection;
    announce.data.l[2] = (long)manager;
    XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False, StructureNotifyMask, (XEvent *)&announce);
    XFlush(xdisplay);
    note("manager");
    gtk_main();
    return 0;
}
