// Painting: update regions, WM_PAINT, window DCs on the top-level backing store, window regions
// and layered windows.
//
// Each top-level window owns one ARGB32 backing store of its window size. DCs of the window and
// of its children draw into it through the drawing layer's surface DCs, with their own origin
// and a clip made of the visible region (ancestors' client areas, WS_CLIPCHILDREN,
// WS_CLIPSIBLINGS, window regions) and, for BeginPaint, the update region.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/display/backend.h"
#include "platform/gdi/surface_dc.h"
#include "platform/user_internal.h"
#include "platform/win_gdi.h"
#include "platform/win_kernel.h"

namespace user {
namespace {

// One DC handed out by MakeDCLocked. The record lets the DC be retargeted when the backing store
// or geometry changes, and tells ReleaseDC what to present. root is the top-level window whose
// backing store is drawn into. client chooses between the client-area and the whole-window origin
// and clip.
struct DCEntry {
    HDC hdc = nullptr;
    HWND hwnd = nullptr;
    HWND root = nullptr;
    bool client = true;
    // Owned copy; DropDCLocked destroys it.
    cairo_region_t* update = nullptr;  // BeginPaint: the area being painted (client coordinates)
};

std::vector<DCEntry>& DCs() {  // guarded by the tree lock
    // Allocated on first use and never deleted, so the list is never torn down at exit.
    static auto* v = new std::vector<DCEntry>;
    return *v;
}

cairo_rectangle_int_t CairoRect(const RECT& r) {
    // Negative sizes clamp to 0, so {10,10,5,20} becomes x 10, y 10, width 0, height 10.
    return cairo_rectangle_int_t{r.left, r.top, std::max<int>(0, r.right - r.left),
                                 std::max<int>(0, r.bottom - r.top)};
}

RECT Extents(const cairo_region_t* reg) {
    cairo_rectangle_int_t e;
    cairo_region_get_extents(reg, &e);
    return RECT{e.x, e.y, e.x + e.width, e.y + e.height};
}

void SubtractRect(cairo_region_t* reg, const RECT& r) {
    cairo_rectangle_int_t c = CairoRect(r);
    cairo_region_subtract_rectangle(reg, &c);
}

void IntersectRect(cairo_region_t* reg, const RECT& r) {
    cairo_rectangle_int_t c = CairoRect(r);
    cairo_region_intersect_rectangle(reg, &c);
}

void IntersectWindowRegion(cairo_region_t* reg, Window* w) {
    // regionRects is in window coordinates and is shifted by the window's position in the root
    // before intersecting. A window without a region leaves reg unchanged.
    if (!w->regionRects) return;
    RECT wr = WindowRectInRootLocked(w);
    cairo_region_t* shape = cairo_region_copy(w->regionRects);
    cairo_region_translate(shape, wr.left, wr.top);
    cairo_region_intersect(reg, shape);
    cairo_region_destroy(shape);
}

// Subtracts the visible siblings above w (those before it in Z order).
void ClipSiblings(cairo_region_t* reg, Window* w) {
    // Children are held top first, so stopping at w leaves only the siblings above it. Hidden
    // siblings take nothing away.
    if (!w->parent) return;
    for (Window* s : w->parent->children) {
        if (s == w) break;
        if (s->style & WS_VISIBLE) SubtractRect(reg, WindowRectInRootLocked(s));
    }
}

// What a DC of w may touch, in root (backing store) coordinates.
cairo_region_t* VisibleRegionLocked(Window* w, bool client) {
    RECT own = client ? ClientRectInRootLocked(w) : WindowRectInRootLocked(w);
    cairo_rectangle_int_t r = CairoRect(own);
    cairo_region_t* reg = cairo_region_create_rectangle(&r);
    IntersectWindowRegion(reg, w);
    if (w->style & WS_CLIPSIBLINGS) ClipSiblings(reg, w);
    for (Window* a = w->parent; a; a = a->parent) {
        IntersectRect(reg, ClientRectInRootLocked(a));
        IntersectWindowRegion(reg, a);
    }
    // A sibling above an ancestor hides part of w only when that ancestor has WS_CLIPSIBLINGS. The
    // loop skips w, which was handled above, and stops at the top-level window.
    for (Window* a = w; a->parent; a = a->parent) {
        if (a != w && (a->style & WS_CLIPSIBLINGS)) ClipSiblings(reg, a);
    }
    if (w->style & WS_CLIPCHILDREN) {
        for (Window* c : w->children) {
            if (c->style & WS_VISIBLE) SubtractRect(reg, WindowRectInRootLocked(c));
        }
    }
    return reg;
}

// Where the DC's (0,0) lands in the backing store.
POINT OriginLocked(Window* w, bool client) {
    RECT r = client ? ClientRectInRootLocked(w) : WindowRectInRootLocked(w);
    return POINT{r.left, r.top};
}

cairo_region_t* ClipFor(Window* w, const DCEntry& e) {
    cairo_region_t* clip = VisibleRegionLocked(w, e.client);
    // update is in client coordinates and is shifted by the client origin even for a window DC.
    // With a client origin of (8,30), an update of (0,0)-(10,10) clips the DC to (8,30)-(18,40).
    if (e.update) {
        cairo_region_t* upd = cairo_region_copy(e.update);
        POINT o = OriginLocked(w, true);
        cairo_region_translate(upd, o.x, o.y);
        cairo_region_intersect(clip, upd);
        cairo_region_destroy(upd);
    }
    return clip;
}

// Needs the tree lock. The root's backing store is brought to the current size first, and without
// one no DC is made. update is copied, so the caller keeps its region. The entry is recorded so
// later backing changes retarget the DC.
HDC MakeDCLocked(Window* w, bool client, const cairo_region_t* update) {
    Window* root = RootLocked(w);
    EnsureBackingLocked(root);
    if (!root->backing) return nullptr;
    DCEntry e;
    e.hwnd = w->hwnd;
    e.root = root->hwnd;
    e.client = client;
    e.update = update ? cairo_region_copy(update) : nullptr;
    cairo_region_t* clip = ClipFor(w, e);
    e.hdc = CreateSurfaceDC(root->backing, OriginLocked(w, client), clip);
    cairo_region_destroy(clip);
    // On failure the copied update is freed and nothing is recorded.
    if (!e.hdc) {
        if (e.update) cairo_region_destroy(e.update);
        return nullptr;
    }
    SetWindowOfDC(e.hdc, w->hwnd);
    DCs().push_back(e);
    return e.hdc;
}

// Releases a DC made here; answers the root and the area it could touch (root coordinates).
bool DropDCLocked(HDC hdc, HWND* root, RECT* area) {
    auto& v = DCs();
    auto it = std::find_if(v.begin(), v.end(), [&](const DCEntry& e) { return e.hdc == hdc; });
    if (it == v.end()) return false;
    *root = it->root;
    *area = RECT{};
    Window* w = FindLiveLocked(it->hwnd);
    Window* r = FindLiveLocked(it->root);
    if (w && r && RootLocked(w) == r) {
        cairo_region_t* clip = ClipFor(w, *it);
        *area = Extents(clip);
        cairo_region_destroy(clip);
    }
    ReleaseSurfaceDC(hdc);
    if (it->update) cairo_region_destroy(it->update);
    v.erase(it);
    return true;
}

void Present(HWND root, const RECT& area) {
    cairo_surface_t* backing = nullptr;
    bool layered = false;
    BYTE alpha = 255;
    {
        // A reference to the backing store is taken under the lock, and the flush and display call
        // run without it. The reference keeps the surface alive if EnsureBackingLocked replaces it
        // meanwhile.
        TreeGuard g(TreeLock());
        Window* r = FindLiveLocked(root);
        if (!r || !r->backing || IsRectEmpty(&area)) return;
        backing = cairo_surface_reference(r->backing);
        // A layered window counts as layered here only once UpdateLayeredWindow has supplied its
        // pixels.
        layered = (r->exStyle & WS_EX_LAYERED) && r->layeredContent;
        alpha = r->layeredAlpha;
    }
    cairo_surface_flush(backing);
    display::Current().Present(root, backing, area, layered, alpha);
    cairo_surface_destroy(backing);
}

bool HasFrame(Window* w) {
    // Equal window and client rects mean the window has no frame.
    return !EqualRect(&w->rcWindow, &w->rcClient);
}

bool NeedsPaint(Window* w) {
    if (!(w->style & WS_VISIBLE) || w->dead || w->destroying) return false;
    // A frame to redraw counts only where there is a frame: a window without one (or of size 0x0)
    // and nothing to update in its client area gets no WM_PAINT.
    return (w->update && !cairo_region_is_empty(w->update)) || w->internalPaint ||
           (w->ncPaintNeeded && HasFrame(w) && !IsRectEmpty(&w->rcWindow));
}

// Depth-first with parents before children, and the first hit wins. A hidden window hides its
// whole subtree.
Window* FindPaintable(Window* w) {
    if (!(w->style & WS_VISIBLE)) return nullptr;
    if (NeedsPaint(w)) return w;
    for (Window* c : w->children) {
        if (Window* f = FindPaintable(c)) return f;
    }
    return nullptr;
}

// Points every open DC of this root at the current backing store, with origin and clip recomputed.
// DCs whose window died or moved to another root keep their old target.
void RetargetDCsLocked(Window* root) {
    for (auto& e : DCs()) {
        if (e.root != root->hwnd) continue;
        Window* w = FindLiveLocked(e.hwnd);
        if (!w || RootLocked(w) != root || !root->backing) continue;
        cairo_region_t* clip = ClipFor(w, e);
        SetSurfaceDCTarget(e.hdc, root->backing, OriginLocked(w, e.client), clip);
        cairo_region_destroy(clip);
    }
}

// Guards the lazily created system-colour brushes, one per colour index from 0 to 30.
std::mutex g_brushLock;
HBRUSH g_sysBrushes[31] = {};

}  // namespace

// The size is the window rect with each side at least 1, so a 0x0 window gets a 1x1 surface. At
// the same size only the DCs are retargeted. If a new surface cannot be made, the old backing is
// kept.
void EnsureBackingLocked(Window* top) {
    int w = std::max<int>(1, top->rcWindow.right - top->rcWindow.left);
    int h = std::max<int>(1, top->rcWindow.bottom - top->rcWindow.top);
    if (top->backing && cairo_image_surface_get_width(top->backing) == w &&
        cairo_image_surface_get_height(top->backing) == h) {
        RetargetDCsLocked(top);
        return;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    cairo_t* cr = cairo_create(s);
    // Never-painted pixels of an ordinary window are opaque black; a layered window starts clear.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (top->exStyle & WS_EX_LAYERED) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
    }
    cairo_paint(cr);
    // The old pixels are copied at (0,0) after the fill, so a resize keeps what fits and any newly
    // exposed area keeps the initial fill.
    if (top->backing) {
        cairo_surface_flush(top->backing);
        cairo_set_source_surface(cr, top->backing, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(top->backing);
    }
    cairo_destroy(cr);
    top->backing = s;
    // Open DCs are moved onto the new surface.
    RetargetDCsLocked(top);
}

// Frees every piece of paint state the window owns and nulls each pointer, so a second call frees
// nothing twice.
void ReleasePaintStateLocked(Window* w) {
    if (w->update) cairo_region_destroy(w->update);
    w->update = nullptr;
    if (w->regionRects) cairo_region_destroy(w->regionRects);
    w->regionRects = nullptr;
    if (w->windowRegion) DeleteObject(w->windowRegion);
    w->windowRegion = nullptr;
    if (w->backing) cairo_surface_destroy(w->backing);
    w->backing = nullptr;
}

// The region is in client coordinates, and null means the whole client area. It is cut to the
// client rect and merged into w->update. A non-empty addition records the erase request and
// signals the queue so its thread will look for WM_PAINT. Hidden or dead windows, and so their
// subtrees, are left alone.
void InvalidateLocked(Window* w, const cairo_region_t* region, bool erase, bool children) {
    if (!IsVisibleLocked(w) || w->dead) return;
    RECT client{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    cairo_region_t* add = region ? cairo_region_copy(region) : nullptr;
    if (!add) {
        cairo_rectangle_int_t r = CairoRect(client);
        add = cairo_region_create_rectangle(&r);
    }
    IntersectRect(add, client);
    if (!cairo_region_is_empty(add)) {
        if (!w->update) w->update = cairo_region_create();
        cairo_region_union(w->update, add);
        if (erase) w->eraseNeeded = true;
        w->queue->Signal();
    }
    if (children && !(w->style & WS_CLIPCHILDREN)) {
        for (Window* c : w->children) {
            if (!(c->style & WS_VISIBLE)) continue;
            cairo_region_t* sub = cairo_region_copy(add);
            // Shifts by the child's rcClient offset, so with rcClient at (20,10) the parent area
            // (0,0)-(100,100) becomes (-20,-10)-(80,90). The child then clips it to its own client
            // area.
            cairo_region_translate(sub, -c->rcClient.left, -c->rcClient.top);
            InvalidateLocked(c, sub, erase, true);
            cairo_region_destroy(sub);
        }
    }
    cairo_region_destroy(add);
}

// A null region drops the whole update region. A subtraction that empties the region leaves it
// allocated but clears the erase flag.
void ValidateLocked(Window* w, const cairo_region_t* region) {
    if (!w->update) return;
    if (region) {
        cairo_region_subtract(w->update, region);
    } else {
        cairo_region_destroy(w->update);
        w->update = nullptr;
    }
    if (!w->update || cairo_region_is_empty(w->update)) w->eraseNeeded = false;
}

// Searches the filter window's tree if one is given, otherwise each top-level window of q in turn.
// The WM_PAINT is made up on each call rather than queued, so it keeps coming while the window
// still needs painting.
bool NextPaintMessage(ThreadQueue& q, HWND filter, MSG* out) {
    TreeGuard g(TreeLock());
    Window* found = nullptr;
    if (filter) {
        Window* f = FindLiveLocked(filter);
        if (f && f->queue.get() == &q && IsVisibleLocked(f)) found = FindPaintable(f);
    } else {
        for (Window* top : TopLevelsLocked()) {
            if (top->queue.get() != &q) continue;
            if ((found = FindPaintable(top))) break;
        }
    }
    if (!found) return false;
    *out = MSG{};
    out->hwnd = found->hwnd;
    out->message = WM_PAINT;
    out->time = GetTickCount();
    return true;
}

void RetargetAfterMoveLocked(Window* w) {
    RetargetDCsLocked(RootLocked(w));
}

HRGN RegionFromRectsLocked(const cairo_region_t* r) {
    return CreateRegionFromRects(r);
}

// Class backgrounds 1 to 31 are colour indexes plus one, so (HBRUSH)(COLOR_WINDOW + 1) fills with
// GetSysColorBrush(COLOR_WINDOW). The fill runs outside the tree lock.
void EraseBackground(HWND hwnd, HDC hdc) {
    HBRUSH brush;
    RECT rc;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w) return;
        brush = w->cls->background;
        rc = RECT{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
        // The system draws nothing over pixels given through UpdateLayeredWindow.
        Window* root = RootLocked(w);
        if ((root->exStyle & WS_EX_LAYERED) && root->layeredContent) return;
    }
    ULONG_PTR v = reinterpret_cast<ULONG_PTR>(brush);
    if (v > 0 && v <= 31) brush = GetSysColorBrush(static_cast<int>(v - 1));
    if (brush) FillRect(hdc, &rc, brush);
}

// Fills the whole window with the border colour and outlines it. When WS_CAPTION is fully set, it
// draws a caption strip with the title above the client area. Window state is copied under the
// lock, and drawing runs without it because GetWindowDC takes the lock itself.
void DrawNonClient(HWND hwnd) {
    RECT wr, cr;
    DWORD style;
    bool active;
    std::wstring title;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w || !HasFrame(w)) return;
        Window* root = RootLocked(w);
        if ((root->exStyle & WS_EX_LAYERED) && root->layeredContent) return;
        wr = w->rcWindow;
        cr = w->rcClient;
        style = w->style;
        title = w->text;
        // The window counts as active when its queue's active window is its root.
        active = w->queue->active == RootLocked(w)->hwnd;
    }
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    int cx = wr.right - wr.left, cy = wr.bottom - wr.top;
    RECT client = cr;
    OffsetRect(&client, -wr.left, -wr.top);
    // Client pixels are excluded from the clip, so only the frame is drawn.
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    RECT all{0, 0, cx, cy};
    FillRect(dc, &all, GetSysColorBrush(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
    FrameRect(dc, &all, GetSysColorBrush(COLOR_WINDOWFRAME));
    if ((style & WS_CAPTION) == WS_CAPTION) {
        // The strip is SM_CYCAPTION high and sits right above the client top; the title is inset 6
        // pixels.
        RECT caption{client.left, client.top - GetSystemMetrics(SM_CYCAPTION), client.right,
                     client.top};
        FillRect(dc, &caption,
                 GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        RECT text = caption;
        text.left += 6;
        DrawTextW(dc, title.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
    }
    // Releasing the DC presents the frame's area.
    ReleaseDC(hwnd, dc);
}

}  // namespace user

using namespace user;

HBRUSH GetSysColorBrush(int index) {
    // Indexes outside 0 to 30 give null. Each brush is made once and shared by every caller.
    if (index < 0 || index >= 31) return nullptr;
    std::lock_guard<std::mutex> l(g_brushLock);
    if (!g_sysBrushes[index]) g_sysBrushes[index] = CreateSolidBrush(GetSysColor(index));
    return g_sysBrushes[index];
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    TreeGuard g(TreeLock());
    if (!hwnd) {
        // A null window invalidates every top-level window entirely.
        for (Window* t : TopLevelsLocked()) InvalidateLocked(t, nullptr, erase, true);
        return TRUE;
    }
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return FALSE;
    if (!rect) {
        InvalidateLocked(w, nullptr, erase, true);
        return TRUE;
    }
    // The rect is in client coordinates; children are included unless the window has
    // WS_CLIPCHILDREN.
    cairo_rectangle_int_t r = CairoRect(*rect);
    cairo_region_t* reg = cairo_region_create_rectangle(&r);
    InvalidateLocked(w, reg, erase, true);
    cairo_region_destroy(reg);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    // A null region invalidates the whole client area.
    if (!region) return InvalidateRect(hwnd, nullptr, erase);
    const cairo_region_t* rects = RegionRects(region);
    if (!rects) return FALSE;
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return FALSE;
    InvalidateLocked(w, rects, erase, true);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return FALSE;
    if (!rect) {
        ValidateLocked(w, nullptr);
        // Only validating the whole window also ends a pending internal paint.
        w->internalPaint = false;
        return TRUE;
    }
    cairo_rectangle_int_t r = CairoRect(*rect);
    cairo_region_t* reg = cairo_region_create_rectangle(&r);
    ValidateLocked(w, reg);
    cairo_region_destroy(reg);
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    if (!region) return ValidateRect(hwnd, nullptr);
    const cairo_region_t* rects = RegionRects(region);
    if (!rects) return FALSE;
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    if (!w) return FALSE;
    ValidateLocked(w, rects);
    return TRUE;
}

// Reports the bounding box of the update region, or an empty rect when there is none. When erasing
// is asked for and still pending, WM_ERASEBKGND is sent with a DC clipped to the update region.
// The pending flag clears only if the handler returns non-zero.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
    bool sendErase = false;
    RECT box{};
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveOrFailLocked(hwnd);
        if (!w) return FALSE;
        bool any = w->update && !cairo_region_is_empty(w->update);
        if (any) box = Extents(w->update);
        if (rect) *rect = box;
        if (!any) return FALSE;
        sendErase = erase && w->eraseNeeded;
    }
    if (sendErase) {
        HDC dc;
        {
            TreeGuard g(TreeLock());
            Window* w = FindLiveLocked(hwnd);
            // The update region becomes the DC's clip; MakeDCLocked copies it.
            dc = w ? MakeDCLocked(w, true, w->update) : nullptr;
        }
        if (dc) {
            LRESULT erased = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            ReleaseDC(hwnd, dc);
            if (erased) {
                TreeGuard g(TreeLock());
                if (Window* w = FindLiveLocked(hwnd)) w->eraseNeeded = false;
            }
        }
    }
    return TRUE;
}

// The third argument is ignored. The region is copied under the lock and written into the handle
// after the lock is released. The result type follows the rectangle count: 0, 1, or more.
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
    cairo_region_t* copy;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w || !region) return ERROR;
        copy = w->update ? cairo_region_copy(w->update) : cairo_region_create();
    }
    BOOL ok = SetRegionRects(region, copy);
    int n = cairo_region_num_rectangles(copy);
    cairo_region_destroy(copy);
    if (!ok) return ERROR;
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Sends WM_PAINT directly to the window and then to each descendant that waits for a paint, as
// FindPaintable picks them. Windows of other threads are left alone. The guard ends the loop after
// 1000 rounds.
BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    // The window, then its descendants that wait for a paint, parents first.
    for (int guard = 0; guard < 1000; ++guard) {
        HWND next = nullptr;
        {
            TreeGuard g(TreeLock());
            Window* w = FindLiveLocked(hwnd);
            if (!w || w->queue.get() != &CurrentQueue() || !IsVisibleLocked(w)) return TRUE;
            Window* p = FindPaintable(w);
            if (p) next = p->hwnd;
        }
        if (!next) return TRUE;
        // The message is sent with the tree lock released, so the handler may paint and validate.
        SendMessageW(next, WM_PAINT, 0, 0);
        TreeGuard g(TreeLock());
        Window* p = FindLiveLocked(next);
        // A WM_PAINT that validated nothing would come back for ever.
        if (p && NeedsPaint(p)) return TRUE;
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags) {
    // Top-level handles are collected under the lock, and each window is then redrawn with the
    // lock released.
    if (!hwnd) {
        std::vector<HWND> tops;
        {
            TreeGuard g(TreeLock());
            for (Window* t : TopLevelsLocked()) tops.push_back(t->hwnd);
        }
        for (HWND t : tops) RedrawWindow(t, update, region, flags);
        return TRUE;
    }
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveOrFailLocked(hwnd);
        if (!w) return FALSE;
        cairo_region_t* reg = nullptr;
        if (region) {
            const cairo_region_t* r = RegionRects(region);
            reg = r ? cairo_region_copy(r) : nullptr;
        } else if (update) {
            cairo_rectangle_int_t r = CairoRect(*update);
            reg = cairo_region_create_rectangle(&r);
        }
        // RDW_ALLCHILDREN forces children in and RDW_NOCHILDREN keeps them out. Otherwise they are
        // included unless the window has WS_CLIPCHILDREN.
        bool children = (flags & RDW_ALLCHILDREN) ||
                        (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
        if (flags & RDW_INVALIDATE) {
            // Descends here instead of letting InvalidateLocked recurse, so every visited window
            // also gets RDW_FRAME and the child rule above applies at each level. A null region
            // stays null, meaning each child's whole client area.
            std::function<void(Window*, const cairo_region_t*)> inv = [&](Window* x,
                                                                          const cairo_region_t* r) {
                InvalidateLocked(x, r, (flags & RDW_ERASE) != 0, false);
                if (flags & RDW_FRAME) x->ncPaintNeeded = true;
                if (!children) return;
                for (Window* c : x->children) {
                    if (!(c->style & WS_VISIBLE)) continue;
                    cairo_region_t* sub = nullptr;
                    if (r) {
                        sub = cairo_region_copy(r);
                        cairo_region_translate(sub, -c->rcClient.left, -c->rcClient.top);
                    }
                    inv(c, sub);
                    if (sub) cairo_region_destroy(sub);
                }
            };
            inv(w, reg);
        }
        if (flags & RDW_INTERNALPAINT) {
            w->internalPaint = true;
            w->queue->Signal();
        }
        if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
        // Validation applies to w alone. RDW_NOFRAME clears the frame request only together with
        // RDW_VALIDATE.
        if (flags & RDW_VALIDATE) {
            ValidateLocked(w, reg);
            if (flags & RDW_NOFRAME) w->ncPaintNeeded = false;
        }
        if (reg) cairo_region_destroy(reg);
    }
    // Both RDW_UPDATENOW and RDW_ERASENOW paint synchronously once the lock is released.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return TRUE;
}

// Takes the update region and clears the erase, frame and internal-paint flags under the lock, so
// the window stops being picked for WM_PAINT. WM_NCPAINT goes out before the DC is made. The DC is
// clipped to the taken region, and a window with no region gets an empty clip and rcPaint.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    *ps = PAINTSTRUCT{};
    cairo_region_t* area;
    bool erase, ncPaint;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveOrFailLocked(hwnd);
        if (!w) return nullptr;
        area = w->update ? w->update : cairo_region_create();
        w->update = nullptr;
        erase = w->eraseNeeded;
        w->eraseNeeded = false;
        ncPaint = w->ncPaintNeeded && HasFrame(w);
        w->ncPaintNeeded = false;
        w->internalPaint = false;
    }
    // A wParam of 1 asks for the whole frame.
    if (ncPaint) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
    HDC dc;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        dc = w ? MakeDCLocked(w, true, area) : nullptr;
    }
    if (!dc) {
        cairo_region_destroy(area);
        return nullptr;
    }
    ps->hdc = dc;
    ps->rcPaint = Extents(area);
    cairo_region_destroy(area);
    ps->fErase = FALSE;
    // fErase stays TRUE when erasing was pending and WM_ERASEBKGND returned 0.
    if (erase) {
        ps->fErase =
            SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    }
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    // ReleaseDC does the presenting; a PAINTSTRUCT without a DC fails.
    if (!ps || !ps->hdc) return FALSE;
    return ReleaseDC(hwnd, ps->hdc) ? TRUE : FALSE;
}

// A DC for the client area or the whole window; the desktop gets a memory DC.
static HDC WindowDC(HWND hwnd, bool client) {
    // A null or desktop window gets a memory DC tied to no window, which ReleaseDC deletes.
    if (!hwnd || hwnd == DesktopHandle()) return CreateCompatibleDC(nullptr);
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return nullptr;
    return MakeDCLocked(w, client, nullptr);
}

HDC GetDC(HWND hwnd) {
    return WindowDC(hwnd, true);
}

HDC GetWindowDC(HWND hwnd) {
    return WindowDC(hwnd, false);
}

// A DC made here presents the area it could touch and returns 1. A memory DC is deleted, and any
// other surface DC is left alone with a result of 0.
int ReleaseDC(HWND, HDC hdc) {
    if (!hdc) return 0;
    HWND root = nullptr;
    RECT area{};
    bool ours;
    {
        TreeGuard g(TreeLock());
        ours = DropDCLocked(hdc, &root, &area);
    }
    if (!ours) {
        // The screen DC handed out for a null window is a memory DC.
        return IsSurfaceDC(hdc) ? 0 : (DeleteDC(hdc) ? 1 : 0);
    }
    Present(root, area);
    return 1;
}

// The window keeps the region handle and uses a copy of its rectangles for clipping; a null region
// removes the shape. A top-level window also hands the display a copy of the shape, or null.
// Returns 1, or 0 for a bad handle or window.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    const cairo_region_t* rects = region ? RegionRects(region) : nullptr;
    if (region && !rects) return 0;
    cairo_region_t* shape = nullptr;  // what the display is told, for a top-level window
    bool topLevel = false;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveOrFailLocked(hwnd);
        if (!w) return 0;
        // Setting the current handle again must not delete the handle about to be stored.
        if (w->windowRegion && w->windowRegion != region) DeleteObject(w->windowRegion);
        if (w->regionRects) cairo_region_destroy(w->regionRects);
        w->windowRegion = region;
        w->regionRects = rects ? cairo_region_copy(rects) : nullptr;
        topLevel = w->parent == nullptr;
        if (topLevel && w->regionRects) shape = cairo_region_copy(w->regionRects);
        // The window region feeds every DC clip, so the open DCs of the tree are recomputed.
        RetargetDCsLocked(RootLocked(w));
        if (redraw) {
            InvalidateLocked(w, nullptr, true, true);
            w->ncPaintNeeded = true;
        }
    }
    if (topLevel) display::Current().WindowRegionChanged(hwnd, shape);
    if (shape) cairo_region_destroy(shape);
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    cairo_region_t* copy;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        // A window without a region also gives ERROR.
        if (!w || !w->regionRects || !region) return ERROR;
        copy = cairo_region_copy(w->regionRects);
    }
    BOOL ok = SetRegionRects(region, copy);
    int n = cairo_region_num_rectangles(copy);
    cairo_region_destroy(copy);
    if (!ok) return ERROR;
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Only for a live top-level window with WS_EX_LAYERED; the destination DC is ignored. Position and
// size go through SetWindowPos without a redraw. The source pixels then replace the backing store,
// and layeredContent makes erasing and frame drawing skip the window. Without a source DC nothing
// is copied or presented.
BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* dstPos, SIZE* size, HDC srcDC, POINT* srcPos,
                         COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w || w->parent || !(w->exStyle & WS_EX_LAYERED)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (size && (size->cx < 0 || size->cy < 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dstPos || size) {
        UINT f = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
        if (!dstPos) f |= SWP_NOMOVE;
        if (!size) f |= SWP_NOSIZE;
        SetWindowPos(hwnd, nullptr, dstPos ? dstPos->x : 0, dstPos ? dstPos->y : 0,
                     size ? size->cx : 0, size ? size->cy : 0, f);
    }
    cairo_surface_t* src = srcDC ? SurfaceOfDC(srcDC) : nullptr;
    if (srcDC && !src) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // srcPos counts from the source DC's origin. With origin (0,0) and srcPos (10,5), backing
    // pixel (0,0) comes from source pixel (10,5).
    POINT srcOrigin = srcDC ? OriginOfDC(srcDC) : POINT{0, 0};
    RECT area{};
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w) return FALSE;
        EnsureBackingLocked(w);
        if (!w->backing) return FALSE;
        w->layeredAlpha = blend ? blend->SourceConstantAlpha : 255;
        w->layeredContent = true;
        if (src) {
            int cx = cairo_image_surface_get_width(w->backing);
            int cy = cairo_image_surface_get_height(w->backing);
            int sx = srcOrigin.x + (srcPos ? srcPos->x : 0);
            int sy = srcOrigin.y + (srcPos ? srcPos->y : 0);
            // The caller may have written the bitmap's memory directly (a DIB section).
            cairo_surface_flush(src);
            cairo_surface_mark_dirty(src);
            cairo_surface_flush(w->backing);
            cairo_t* cr = cairo_create(w->backing);
            // The store is cleared to transparent first, so parts the source does not cover stay
            // transparent; SOURCE copies alpha unchanged.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
            cairo_paint(cr);
            cairo_set_source_surface(cr, src, -sx, -sy);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(w->backing);
            // Per-pixel alpha is kept only with ULW_ALPHA plus AC_SRC_ALPHA. Otherwise, and always
            // with ULW_OPAQUE, every pixel is made opaque.
            bool perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
            unsigned char* data = cairo_image_surface_get_data(w->backing);
            int stride = cairo_image_surface_get_stride(w->backing);
            // Builds the key as an opaque pixel in ARGB32 order, so RGB(255,0,255) gives
            // 0xFFFF00FF. A pixel matches only after its alpha is FF, and matching pixels become
            // fully transparent.
            uint32_t keyPixel = 0xFF000000u | (static_cast<uint32_t>(GetRValue(key)) << 16) |
                                (static_cast<uint32_t>(GetGValue(key)) << 8) | GetBValue(key);
            for (int y = 0; y < cy; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
                for (int x = 0; x < cx; ++x) {
                    if (!perPixel || (flags & ULW_OPAQUE)) row[x] |= 0xFF000000u;
                    if ((flags & ULW_COLORKEY) && row[x] == keyPixel) row[x] = 0;
                }
            }
            cairo_surface_mark_dirty(w->backing);
            // The whole window is presented.
            area = RECT{0, 0, cx, cy};
        }
    }
    if (!IsRectEmpty(&area)) Present(hwnd, area);
    return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The colour key is ignored. Alpha is used only with LWA_ALPHA and is otherwise 255.
    w->layeredAlpha = (flags & LWA_ALPHA) ? alpha : 255;
    // Dropping layeredContent returns the window to normal painting, and the whole window is
    // invalidated to repaint it.
    w->layeredContent = false;
    InvalidateLocked(w, nullptr, true, true);
    return TRUE;
}
