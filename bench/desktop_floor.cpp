// The floor for a first frame: the least a program does to show a 600x400 window with one line of
// Chinese on it, drawn with Xlib, cairo and pango as the tool draws. Its title band has the
// page's colour, so desktop_bench sees its frame as it sees the tool's. Runs until killed.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <pango/pangocairo.h>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;

void Draw(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0x1f / 255.0, 0x6f / 255.0, 0xd6 / 255.0);
    cairo_rectangle(cr, 0, 0, kWidth, 40);
    cairo_fill(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 14");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "IE主页设置已损坏修复工具", -1);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_move_to(cr, 16, 120);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 340, 200, kWidth,
                                        kHeight, 0, 0, WhitePixel(display, screen));
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    cairo_surface_t* surface =
        cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), kWidth, kHeight);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            Draw(surface);
            XFlush(display);
        }
    }
}
