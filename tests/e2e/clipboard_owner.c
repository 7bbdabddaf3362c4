/* A clipboard owner for the end-to-end tests, which xclip cannot stand in for: it offers one text
 * and, when given a value, the target x-kde-passwordManagerHint with that value, then serves until
 * another program takes the clipboard. The log file gets "owner" once the clipboard is its own,
 * then the name of every target it is asked for, one a line (TARGETS is answered by GTK itself).
 *
 *   clipboard_owner <log file> <text> [<hint value>]
 *
 * Built by tests/e2e/run.sh. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

enum { TEXT_TARGET, HINT_TARGET };

static const char *text;
static const char *hint;
static FILE *log_file;

static void note(const char *line) {
    fprintf(log_file, "%s\n", line);
    fflush(log_file);
}

static void serve(GtkClipboard *clipboard, GtkSelectionData *data, guint info, gpointer unused) {
    (void)clipboard;
    (void)unused;
    gchar *name = gdk_atom_name(gtk_selection_data_get_target(data));
    note(name);
    g_free(name);
    if (info == HINT_TARGET) {
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar *)hint,
                               (gint)strlen(hint));
    } else {
        gtk_selection_data_set_text(data, text, -1);
    }
}

static void lost(GtkClipboard *clipboard, gpointer unused) {
    (void)clipboard;
    (void)unused;
    note("lost");
    gtk_main_quit();
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s <log file> <text> [<hint value>]\n", argv[0]);
        return 2;
    }
    log_file = fopen(argv[1], "a");
    if (log_file == NULL) return 2;
    text = argv[2];
    hint = argc == 4 ? argv[3] : NULL;

    GtkTargetList *list = gtk_target_list_new(NULL, 0);
    gtk_target_list_add_text_targets(list, TEXT_TARGET);
    if (hint != NULL) {
        gtk_target_list_add(list, gdk_atom_intern_static_string("x-kde-passwordManagerHint"), 0, HINT_TARGET);
    }
    gint count = 0;
    GtkTargetEntry *targets = gtk_target_table_new_from_list(list, &count);
    if (!gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets, (guint)count, serve, lost,
                                     NULL)) {
        return 1;
    }
    note("owner");
    gtk_main();
    return 0;
}
