// Test aid of the GUI tests: writes a PNG picture of what a test built into build/screenshots/ (a window, or
// pictures laid side by side over a checkerboard so their alpha shows). GUI thread; tests only.
#pragma once

#include "kwxBitmap/kwxBitmap.h"

#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/window.h>

#include <wx/toplevel.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline std::string kwxScreenshotPath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(KWX_TEST_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

inline bool kwxSaveScreenshot(const std::string& name, const wxImage& image)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    return image.IsOk() && image.SaveFile(wxString::FromUTF8(kwxScreenshotPath(name)), wxBITMAP_TYPE_PNG);
}

// The window's client area as the user sees it, composed by the toolkit into a picture of its own, so other
// windows on a display shared with parallel tests never show in it. The whole top-level window is drawn and the
// client area cut out of it: the ground behind the controls is the top-level window's theme background, which a
// child widget drawn alone leaves unpainted (black). Pending size allocations are carried out first, as the
// next frame on the screen would. A window the toolkit cannot draw that way is raised and the display synced
// before its screen area is read.
inline bool kwxDrawClientArea(wxWindow* window, const wxSize& size, wxImage& shot)
{
    GtkWidget* widget = window->m_wxwindow != nullptr ? window->m_wxwindow : window->GetHandle();
    if (widget == nullptr || !gtk_widget_is_drawable(widget))
        return false;
    const wxWindow* frame = wxGetTopLevelParent(window);
    GtkWidget* ground = frame != nullptr ? frame->GetHandle() : nullptr;
    if (ground == nullptr || !gtk_widget_is_ancestor(widget, ground))
        ground = widget;
    if (GTK_IS_CONTAINER(ground))
        gtk_container_check_resize(GTK_CONTAINER(ground));
    int left = 0, upper = 0;
    if (ground != widget && !gtk_widget_translate_coordinates(widget, ground, 0, 0, &left, &upper))
        return false;
    const int width = gtk_widget_get_allocated_width(ground), height = gtk_widget_get_allocated_height(ground);
    const int w = std::min({gtk_widget_get_allocated_width(widget), size.x, width - left});
    const int h = std::min({gtk_widget_get_allocated_height(widget), size.y, height - upper});
    if (width <= 0 || height <= 0 || w <= 0 || h <= 0 || left < 0 || upper < 0)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(ground, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    shot.Create(w, h);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = data + (upper + y) * stride + 4 * (left + x); // B, G, R, unused
            shot.SetRGB(x, y, p[2], p[1], p[0]);
        }
    cairo_surface_destroy(surface);
    return true;
}

inline bool kwxSaveWindowScreenshot(const std::string& name, wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return false;
    wxImage drawn;
    if (kwxDrawClientArea(window, size, drawn))
        return kwxSaveScreenshot(name, drawn);
    if (wxWindow* top = wxGetTopLevelParent(window))
        top->Raise();
    window->Update();
    gdk_display_sync(gdk_display_get_default());
    wxBitmap shot(size.x, size.y, 24);
    wxClientDC source(window);
    wxMemoryDC target(shot);
    target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    target.SelectObject(wxNullBitmap);
    return kwxSaveScreenshot(name, shot.ConvertToImage());
}

// A rectangle of the screen as the X server shows it now, with whatever other windows (popups, the drag feedback)
// show over it. Read from the root window after a sync: the toolkit's screen DC can give an older copy, and does
// after the root window has been read this way once in the process. An empty image when it cannot be read.
inline wxImage kwxReadScreen(const wxRect& r)
{
    gdk_display_sync(gdk_display_get_default());
    if (r.width <= 0 || r.height <= 0)
        return wxImage();
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.x, r.y, r.width, r.height);
    if (pixels == nullptr)
        return wxImage();
    wxImage shot(r.width, r.height);
    const int channels = gdk_pixbuf_get_n_channels(pixels), stride = gdk_pixbuf_get_rowstride(pixels);
    const guchar* data = gdk_pixbuf_get_pixels(pixels);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const guchar* p = data + y * stride + x * channels;
            shot.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pixels);
    return shot;
}

// The window's area of the screen, its top-level window raised first.
inline wxImage kwxReadScreenOf(wxWindow* window)
{
    if (wxWindow* top = wxGetTopLevelParent(window))
        top->Raise();
    return kwxReadScreen(window->GetScreenRect());
}

inline bool kwxSaveScreenArea(const std::string& name, wxWindow* window)
{
    return kwxSaveScreenshot(name, kwxReadScreenOf(window));
}

// Pictures side by side, 8 pixels apart, composed over a grey checkerboard.
inline bool kwxSavePictureSheet(const std::string& name, const std::vector<kwxBitmap*>& pictures)
{
    int width = 8, height = 16;
    for (const kwxBitmap* p : pictures) {
        width += p->width + 8;
        height = std::max(height, p->height + 16);
    }
    wxImage sheet(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char v = ((x / 8 + y / 8) % 2) ? 200 : 150;
            sheet.SetRGB(x, y, v, v, v);
        }
    int left = 8;
    for (kwxBitmap* p : pictures) {
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x) {
                const std::uint8_t* px = p->row(y) + 4 * x;
                const int sx = left + x, sy = 8 + y;
                const float a = px[3] / 255.0f;
                sheet.SetRGB(sx, sy, static_cast<unsigned char>(px[2] * a + sheet.GetRed(sx, sy) * (1 - a)),
                             static_cast<unsigned char>(px[1] * a + sheet.GetGreen(sx, sy) * (1 - a)),
                             static_cast<unsigned char>(px[0] * a + sheet.GetBlue(sx, sy) * (1 - a)));
            }
        left += p->width + 8;
    }
    return kwxSaveScreenshot(name, sheet);
}
