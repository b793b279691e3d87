// Windows: the handle table and tree, creation and destruction, window data, properties, text.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/display/backend.h"
#include "platform/ipc.h"
#include "platform/user_internal.h"
#include "platform/win_kernel.h"

namespace user {
namespace {

// Process-wide window registry: each Window is owned by a shared_ptr in windows, while topLevels
// and each Window's children list hold raw pointers into those same objects, so a window must be
// unlinked from the lists before its map entry is erased.
struct Table {
    std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
    std::vector<Window*> topLevels;  // Z order, topmost first
    // Handle counter; each allocation first adds 4, so the first window created gets 0x20004, the
    // next 0x20008, and so on.
    uintptr_t nextHandle = 0x20000;
    // Number of overlapped windows placed with CW_USEDEFAULT so far; DefaultPlacementLocked uses
    // it modulo 10 to cascade them.
    int defaultPlacements = 0;
};

Table& Tab() {
    // Allocated once and never deleted, so the table stays usable even while static objects are
    // being destroyed at process exit.
    static Table* t = new Table;
    return *t;
}

// Handles are never reused, so a stale handle can never reach a newer window.
HWND NewHandleLocked() {
    Table& t = Tab();
    t.nextHandle += 4;
    return reinterpret_cast<HWND>(t.nextHandle);
}

// Fixed handle that is never stored in the table; it sits below the first allocated handle, so it
// cannot collide with a real window, and the public functions special-case it.
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));

std::wstring PropKey(LPCWSTR name) {
    // Integer atoms become "#" plus their decimal value (atom 49152 gives "#49152"); string names
    // are passed through FoldCase, so names that fold alike share one props entry.
    if (IS_INTRESOURCE(name)) {
        return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
    }
    return FoldCase(name);
}

void Unlink(Window* w) {
    // Picks the list by the current parent pointer, so this must run before the parent pointer is
    // cleared.
    auto& list = w->parent ? w->parent->children : Tab().topLevels;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

void LinkTopLevel(Window* w) {
    auto& list = Tab().topLevels;
    auto pos = list.begin();
    // Topmost windows go to the very front; other windows skip past the leading run of topmost
    // ones and land at the top of the non-topmost band.
    if (!(w->exStyle & WS_EX_TOPMOST)) {
        while (pos != list.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
    }
    list.insert(pos, w);
}

// Resolves CW_USEDEFAULT. Overlapped windows cascade 26 pixels per placement, wrapping after ten.
// With a work area of (0,0,1920,1040) and two earlier default placements, the step is 52, so x = y
// = 52, cx = min(1440, 1868) = 1440 and cy = min(780, 988) = 780. Popups and children get 0
// instead. A CW_USEDEFAULT y or cy with an explicit x or cx becomes 0.
RECT DefaultPlacementLocked(DWORD style, int x, int y, int cx, int cy, Window* parent) {
    RECT work = display::Current().WorkArea();
    bool overlapped = !(style & (WS_POPUP | WS_CHILD));
    if (x == CW_USEDEFAULT) {
        if (overlapped) {
            int step = 26 * (Tab().defaultPlacements++ % 10);
            x = work.left + step;
            y = work.top + step;
        } else {
            x = 0;
            y = 0;
        }
    } else if (y == CW_USEDEFAULT) {
        y = 0;
    }
    if (cx == CW_USEDEFAULT) {
        if (overlapped) {
            cx = std::max(0, std::min<int>((work.right - work.left) * 3 / 4, work.right - x));
            cy = std::max(0, std::min<int>((work.bottom - work.top) * 3 / 4, work.bottom - y));
        } else {
            cx = 0;
            cy = 0;
        }
    } else if (cy == CW_USEDEFAULT) {
        cy = 0;
    }
    (void)parent;
    // Negative sizes are clamped to zero width or height rather than producing an inverted
    // rectangle.
    return RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
}

void SendDestroyMessages(HWND hwnd);

// WM_DESTROY to the window and then to its descendants, parents before children.
void SendDestroyMessages(HWND hwnd) {
    // Sent without the tree lock, because the handler may call back into these functions; the lock
    // is retaken only to snapshot the children.
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLocked(hwnd);
        if (!w) return;
        for (Window* c : w->children) kids.push_back(c->hwnd);
    }
    for (HWND k : kids) {
        {
            TreeGuard g(TreeLock());
            Window* c = FindLocked(k);
            // Marking each child destroying before recursing makes a DestroyWindow on it from
            // inside a handler return early, instead of starting a second teardown.
            if (!c || c->destroying) continue;
            c->destroying = true;
        }
        SendDestroyMessages(k);
    }
}

void FreeWindow(HWND hwnd);

// A child without WS_EX_NOPARENTNOTIFY tells its parent that it was created or is being
// destroyed: the event in the low word, the child's id in the high word, the child in lParam.
void SendParentNotify(HWND hwnd, UINT event) {
    // The parent handle and id are copied under the lock so the message can be sent after the lock
    // is released.
    HWND parent;
    LONG_PTR id;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w || !w->parent || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
        parent = w->parent->hwnd;
        id = w->id;
    }
    // The id is truncated to 16 bits to fit the high word of wParam.
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<WORD>(id)),
                 reinterpret_cast<LPARAM>(hwnd));
}

// WM_NCDESTROY to the descendants (children before parents), then the window is gone.
void SendNcDestroyAndFree(HWND hwnd) {
    std::vector<HWND> kids;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLocked(hwnd);
        if (!w) return;
        for (Window* c : w->children) kids.push_back(c->hwnd);
    }
    // Post-order recursion: descendants receive WM_NCDESTROY and are freed before this window, so
    // FreeWindow normally finds no children left here.
    for (HWND k : kids) SendNcDestroyAndFree(k);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    FreeWindow(hwnd);
}

void FreeWindow(HWND hwnd) {
    // Holds the Window alive after its map entry is erased below, because w is still used for the
    // rest of this block.
    std::shared_ptr<Window> keep;
    std::shared_ptr<ThreadQueue> q;
    bool topLevel = false;
    {
        TreeGuard g(TreeLock());
        auto it = Tab().windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it == Tab().windows.end()) return;
        keep = it->second;
        Window* w = keep.get();
        // Orphaned children (destroyed by a different route) go with it.
        while (!w->children.empty()) {
            Window* c = w->children.front();
            c->parent = nullptr;
            w->children.erase(w->children.begin());
            c->dead = true;
            ReleasePaintStateLocked(c);
            if (c->cls) c->cls->windows--;
            Tab().windows.erase(reinterpret_cast<uintptr_t>(c->hwnd));
        }
        Unlink(w);
        // Read after Unlink but before parent is cleared, so it reflects whether the window was
        // top-level.
        topLevel = !w->parent;
        // Windows owned by this one lose their owner, so no owner pointer is left pointing at the
        // freed object.
        ForEachWindowLocked([&](Window* o) {
            if (o->owner == w) o->owner = nullptr;
        });
        w->parent = nullptr;
        w->dead = true;
        ReleasePaintStateLocked(w);
        ForgetWindowInput(hwnd);
        if (w->cls) w->cls->windows--;
        q = w->queue;
        Tab().windows.erase(it);
        if (q) {
            // Focus, activation and capture that still name this handle are cleared under the tree
            // lock; posted messages are purged under the queue mutex, which is taken while the
            // tree lock is held.
            if (q->focus == hwnd) q->focus = nullptr;
            if (q->active == hwnd) q->active = nullptr;
            if (q->capture == hwnd) q->capture = nullptr;
            std::lock_guard<std::mutex> ql(q->mutex);
            PurgePostedLocked(*q, hwnd);
        }
    }
    // Timers and the display backend are handled after the tree lock is released.
    if (q) KillTimersOf(*q, hwnd);
    if (topLevel) display::Current().WindowDestroyed(hwnd);
}

}  // namespace

// ---- table and tree helpers ---------------------------------------------------------------------

std::mutex& TreeLock() {
    // Heap-allocated and never deleted for the same reason as the table: it outlives static
    // destruction.
    static std::mutex* m = new std::mutex;
    return *m;
}

HWND DesktopHandle() {
    return kDesktop;
}

Window* FindLocked(HWND hwnd) {
    auto& w = Tab().windows;
    auto it = w.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == w.end() ? nullptr : it->second.get();
}

Window* FindLiveLocked(HWND hwnd) {
    // Filters out windows flagged dead. Prefer this over FindLocked wherever the caller is about
    // to act on the window.
    Window* w = FindLocked(hwnd);
    return w && !w->dead ? w : nullptr;
}

Window* FindLiveOrFailLocked(HWND hwnd) {
    Window* w = FindLiveLocked(hwnd);
    // Only this variant sets the last error; callers that return quietly on a bad handle use
    // FindLiveLocked.
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

std::vector<Window*>& TopLevelsLocked() {
    return Tab().topLevels;
}

void ForEachWindowLocked(const std::function<void(Window*)>& fn) {
    for (auto& [k, w] : Tab().windows) fn(w.get());
}

Window* RootLocked(Window* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

bool IsDescendantLocked(Window* ancestor, Window* w) {
    for (Window* p = w; p; p = p->parent) {
        if (p == ancestor) return true;
    }
    return false;
}

bool IsVisibleLocked(Window* w) {
    // A window counts as visible only if it and every ancestor up to its top-level window carry
    // WS_VISIBLE.
    for (; w; w = w->parent) {
        if (!(w->style & WS_VISIBLE)) return false;
    }
    return true;
}

// Child rectangles are stored relative to the parent's client area, so summing client offsets up
// the chain gives screen coordinates. A top-level client at (100,50) holding a child whose client
// is at (10,20) gives (110,70).
POINT ClientOriginScreenLocked(Window* w) {
    POINT p{0, 0};
    for (; w; w = w->parent) {
        p.x += w->rcClient.left;
        p.y += w->rcClient.top;
    }
    return p;
}

RECT WindowRectScreenLocked(Window* w) {
    RECT r = w->rcWindow;
    if (w->parent) {
        POINT o = ClientOriginScreenLocked(w->parent);
        OffsetRect(&r, o.x, o.y);
    }
    return r;
}

RECT ClientRectScreenLocked(Window* w) {
    RECT r = w->rcClient;
    if (w->parent) {
        POINT o = ClientOriginScreenLocked(w->parent);
        OffsetRect(&r, o.x, o.y);
    }
    return r;
}

// Result is relative to the top-level window's outer rectangle. A child whose window rect is at
// screen (120,80), inside a root whose rcWindow is at (100,50), yields (20,30).
RECT WindowRectInRootLocked(Window* w) {
    RECT r = WindowRectScreenLocked(w);
    RECT root = RootLocked(w)->rcWindow;
    OffsetRect(&r, -root.left, -root.top);
    return r;
}

RECT ClientRectInRootLocked(Window* w) {
    RECT r = ClientRectScreenLocked(w);
    RECT root = RootLocked(w)->rcWindow;
    OffsetRect(&r, -root.left, -root.top);
    return r;
}

WNDPROC ProcOf(HWND hwnd) {
    // Only the pointer is read under the lock; callers invoke the procedure after the lock is
    // gone.
    TreeGuard g(TreeLock());
    Window* w = FindLocked(hwnd);
    return w ? w->proc : nullptr;
}

bool IsOwnedByCurrentThread(HWND hwnd) {
    TreeGuard g(TreeLock());
    Window* w = FindLocked(hwnd);
    return w && w->thread == GetCurrentThreadId();
}

// Called when a thread ends: its windows go without messages (nobody is left to handle them).
void DropWindowsOfThread(DWORD thread) {
    std::vector<HWND> mine;
    {
        TreeGuard g(TreeLock());
        ForEachWindowLocked([&](Window* w) {
            // Only top-level windows are collected; their direct children are dropped by
            // FreeWindow's orphan loop instead of being freed one by one.
            if (w->thread == thread && !w->parent) mine.push_back(w->hwnd);
        });
    }
    for (HWND h : mine) FreeWindow(h);
}

}  // namespace user

using namespace user;

// ---- creation and destruction -------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parentHandle, HMENU menu,
                     HINSTANCE instance, LPVOID param) {
    // The lookup below needs the system classes already registered; the caller's queue is fetched
    // before the lock is taken.
    RegisterSystemClasses();
    auto queue = CurrentQueuePtr();
    HWND hwnd;
    bool wantVisible = (style & WS_VISIBLE) != 0;
    CREATESTRUCTW cs{};
    {
        TreeGuard g(TreeLock());
        auto cls = FindClassLocked(className);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* parent = nullptr;
        Window* owner = nullptr;
        // A non-child window given a parent handle becomes owned by that window's top-level
        // ancestor, not by the window itself. The desktop handle or null means no parent.
        if (parentHandle && parentHandle != kDesktop) {
            Window* p = FindLiveOrFailLocked(parentHandle);
            if (!p) return nullptr;
            if (style & WS_CHILD) {
                parent = p;
            } else {
                owner = RootLocked(p);
            }
        } else if (style & WS_CHILD) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        auto win = std::make_shared<Window>();
        Window* w = win.get();
        w->hwnd = hwnd = NewHandleLocked();
        w->cls = cls;
        cls->windows++;
        w->queue = queue;
        w->thread = queue->threadId;
        w->parent = parent;
        w->owner = owner;
        // WS_VISIBLE is removed here and applied by ShowWindow once creation has finished. Every
        // non-child window also gets WS_CLIPSIBLINGS.
        w->style = (style & ~WS_VISIBLE) | ((style & WS_CHILD) ? 0 : WS_CLIPSIBLINGS);
        w->exStyle = exStyle;
        if (!(style & (WS_CHILD | WS_POPUP))) w->style |= WS_CAPTION;  // overlapped windows
        w->proc = cls->proc;
        w->instance = instance;
        // For child windows the menu argument is reinterpreted as the control id; other windows
        // get id 0.
        w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        // Window extra bytes are zero-filled to the class's size; Get/SetWindowLongPtrW index into
        // them by byte offset.
        w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
        w->rcWindow = DefaultPlacementLocked(style, x, y, width, height, parent);
        w->rcClient = w->rcWindow;
        w->rcNormal = w->rcWindow;
        // The window is registered and linked before any message is sent, so handlers of the
        // messages below can find it.
        Tab().windows[reinterpret_cast<uintptr_t>(hwnd)] = win;
        if (parent) {
            parent->children.push_back(w);  // new children go to the bottom of the Z order
        } else {
            LinkTopLevel(w);
        }
        cs.lpCreateParams = param;
        cs.hInstance = instance;
        cs.hMenu = menu;
        cs.hwndParent = parentHandle;
        cs.x = w->rcWindow.left;
        cs.y = w->rcWindow.top;
        cs.cx = w->rcWindow.right - w->rcWindow.left;
        cs.cy = w->rcWindow.bottom - w->rcWindow.top;
        cs.style = static_cast<LONG>(style);
        cs.lpszName = windowName;
        cs.lpszClass = className;
        cs.dwExStyle = exStyle;
    }
    // The lock is released before notifying the display and sending messages, because handlers may
    // re-enter these functions.
    if (!(style & WS_CHILD)) {
        display::Current().WindowCreated(hwnd);
        ipc::ListenForOtherProcesses();
    }

    if (WantsMinMaxInfo(style)) {
        MINMAXINFO mmi{};
        DefaultMinMaxInfo(hwnd, &mmi);
        SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        TreeGuard g(TreeLock());
        // Each lookup after a SendMessageW re-checks the handle, since the handler may have
        // destroyed the window. The size is clamped between the min and max track sizes: a
        // 1440-wide window with ptMaxTrackSize.x = 1000 becomes 1000 wide.
        if (Window* w = FindLiveLocked(hwnd)) {
            int cx = w->rcWindow.right - w->rcWindow.left;
            int cy = w->rcWindow.bottom - w->rcWindow.top;
            cx = std::max<int>(std::min<int>(cx, mmi.ptMaxTrackSize.x), mmi.ptMinTrackSize.x);
            cy = std::max<int>(std::min<int>(cy, mmi.ptMaxTrackSize.y), mmi.ptMinTrackSize.y);
            w->rcWindow.right = w->rcWindow.left + cx;
            w->rcWindow.bottom = w->rcWindow.top + cy;
            w->rcClient = w->rcNormal = w->rcWindow;
            cs.cx = cx;
            cs.cy = cy;
        }
    }
    // A zero result from WM_NCCREATE aborts creation: the window gets only WM_NCDESTROY, never
    // WM_DESTROY, and then it is freed.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
        FreeWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT rc;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w) return nullptr;
        rc = w->rcWindow;
    }
    // rc starts as the full window rectangle, and the handler may shrink it; whatever it leaves
    // becomes the client rectangle.
    SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc));
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w) return nullptr;
        w->rcClient = rc;
        // Only top-level windows get a backing surface here.
        if (!w->parent) EnsureBackingLocked(w);
    }
    // A -1 result from WM_CREATE takes the full DestroyWindow path, because the window is fully
    // built by now.
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT client{}, parentClient{};
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(hwnd);
        if (!w) return nullptr;
        client = w->rcClient;
        parentClient = client;
    }
    // MAKELPARAM keeps only the low 16 bits of each value.
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(client.right - client.left, client.bottom - client.top));
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(parentClient.left, parentClient.top));
    // Every later step can destroy the window, so each one is followed by a liveness check, and
    // null is returned if the window is gone.
    if (!IsWindow(hwnd)) return nullptr;
    SendParentNotify(hwnd, WM_CREATE);
    if (!IsWindow(hwnd)) return nullptr;
    if (wantVisible) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    std::vector<HWND> owned;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveOrFailLocked(hwnd);
        if (!w) return FALSE;
        // Only the creating thread may destroy a window.
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Re-entrant calls, including those from inside WM_DESTROY handlers, report success
        // without repeating the teardown.
        if (w->destroying) return TRUE;
        w->destroying = true;
        // Ownership is only collected for top-level windows.
        if (!w->parent) {
            ForEachWindowLocked([&](Window* o) {
                if (o->owner == w && !o->destroying) owned.push_back(o->hwnd);
            });
        }
    }
    SendParentNotify(hwnd, WM_DESTROY);
    if (!IsWindow(hwnd)) return TRUE;
    // Owned windows go first.
    for (HWND o : owned) {
        // Owned windows on this thread are destroyed recursively; those belonging to other threads
        // are merely detached from their owner.
        if (IsOwnedByCurrentThread(o)) {
            DestroyWindow(o);
        } else {
            TreeGuard g(TreeLock());
            if (Window* ow = FindLocked(o)) ow->owner = nullptr;
        }
    }
    WindowGoingAway(hwnd);
    // Order matters: WM_DESTROY goes top-down over the whole tree before WM_NCDESTROY goes
    // bottom-up and the storage is released.
    SendDestroyMessages(hwnd);
    SendNcDestroyAndFree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    // The desktop handle is always reported valid even though it has no table entry.
    if (hwnd == kDesktop) return TRUE;
    TreeGuard g(TreeLock());
    return FindLiveLocked(hwnd) != nullptr;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    TreeGuard g(TreeLock());
    Window* p = FindLiveLocked(parent);
    Window* w = FindLiveLocked(hwnd);
    if (!p || !w || p == w) return FALSE;
    // The walk climbs only while the current window has WS_CHILD, so a popup or top-level window
    // in the chain ends the search with FALSE.
    for (Window* a = w; a && (a->style & WS_CHILD); a = a->parent) {
        if (a->parent == p) return TRUE;
    }
    return FALSE;
}

HWND GetParent(HWND hwnd) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return nullptr;
    // Children report their parent; popups report their owner; any other window returns null.
    if (w->style & WS_CHILD) return w->parent ? w->parent->hwnd : nullptr;
    if ((w->style & WS_POPUP) && w->owner) return w->owner->hwnd;
    return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    if (!w) return nullptr;
    switch (flags) {
        case GA_PARENT:
            // A top-level window reports the desktop handle as its parent.
            return w->parent ? w->parent->hwnd : kDesktop;
        case GA_ROOT:
            return RootLocked(w)->hwnd;
        case GA_ROOTOWNER: {
            Window* r = RootLocked(w);
            while (r->owner) r = r->owner;
            return r->hwnd;
        }
        default:
            return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return nullptr;
    // Siblings are ordered topmost first, so GW_HWNDNEXT moves down the Z order and GW_HWNDPREV
    // moves up.
    auto& siblings = w->parent ? w->parent->children : Tab().topLevels;
    auto it = std::find(siblings.begin(), siblings.end(), w);
    switch (cmd) {
        case GW_OWNER:
            return w->owner ? w->owner->hwnd : nullptr;
        case GW_CHILD:
            // Children are appended at the back on creation, so the first child is the earliest
            // one still attached.
            return w->children.empty() ? nullptr : w->children.front()->hwnd;
        case GW_HWNDFIRST:
            return siblings.empty() ? nullptr : siblings.front()->hwnd;
        case GW_HWNDLAST:
            return siblings.empty() ? nullptr : siblings.back()->hwnd;
        case GW_HWNDNEXT:
            return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : (*(it + 1))->hwnd;
        case GW_HWNDPREV:
            return (it == siblings.end() || it == siblings.begin()) ? nullptr : (*(it - 1))->hwnd;
        // Always null.
        case GW_ENABLEDPOPUP:
            return nullptr;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

HWND GetDesktopWindow() {
    return kDesktop;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    std::vector<HWND> list;
    {
        TreeGuard g(TreeLock());
        // Handles are snapshotted under the lock and the callback runs without it, so the callback
        // may create or destroy windows; windows gone by then are skipped by IsWindow.
        for (Window* w : Tab().topLevels) list.push_back(w->hwnd);
    }
    for (HWND h : list) {
        // Returns FALSE as soon as the callback returns FALSE.
        if (IsWindow(h) && !proc(h, lParam)) return FALSE;
    }
    return TRUE;
}

// Depth-first pre-order: each child comes before its own descendants.
static void CollectDescendants(Window* w, std::vector<HWND>* out) {
    for (Window* c : w->children) {
        out->push_back(c->hwnd);
        CollectDescendants(c, out);
    }
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    std::vector<HWND> list;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveLocked(parent);
        if (!w) return FALSE;
        CollectDescendants(w, &list);
    }
    for (HWND h : list) {
        if (IsWindow(h) && !proc(h, lParam)) return FALSE;
    }
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return 0;
    // The table only holds windows of this process, so the process id is always the current one.
    if (processId) *processId = GetCurrentProcessId();
    return w->thread;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    bool changed;
    {
        TreeGuard g(TreeLock());
        Window* w = FindLiveOrFailLocked(hwnd);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // A change happens when the disabled bit disagrees with the request: enabling a disabled
        // window, or disabling an enabled one.
        changed = wasDisabled == static_cast<bool>(enable);
        if (changed) {
            if (enable) {
                w->style &= ~WS_DISABLED;
            } else {
                w->style |= WS_DISABLED;
            }
        }
    }
    if (changed) {
        if (!enable) {
            // A disabled window keeps neither the keyboard focus nor the mouse capture.
            TreeGuard g(TreeLock());
            Window* w = FindLiveLocked(hwnd);
            // Focus is dropped only if it sits inside the disabled subtree and only on the owning
            // thread. The lock is released before SetFocus and ReleaseCapture, because both may
            // send messages.
            HWND focus = w ? w->queue->focus : nullptr;
            Window* f = FindLiveLocked(focus);
            bool dropFocus =
                f && w && IsDescendantLocked(w, f) && w->thread == GetCurrentThreadId();
            bool dropCapture = w && w->queue->capture == hwnd && w->thread == GetCurrentThreadId();
            g.unlock();
            if (dropFocus) SetFocus(nullptr);
            if (dropCapture) ReleaseCapture();
        }
        SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    // Returns the previous state: TRUE if the window was disabled before the call.
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    return w && !(w->style & WS_DISABLED);
}

// ---- window data --------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE:
            // Styles pass through LONG, so a style with the high bit set comes back as a negative
            // value.
            return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_USERDATA:
            return w->userData;
        case GWLP_ID:
            return w->id;
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT: {
            // A single index reports the parent for child windows and the owner for all others.
            Window* p = (w->style & WS_CHILD) ? w->parent : w->owner;
            return reinterpret_cast<LONG_PTR>(p ? p->hwnd : nullptr);
        }
        default:
            break;
    }
    // Any other non-negative index is a byte offset into the extra bytes and needs a full LONG_PTR
    // to fit. With 16 extra bytes and 8-byte LONG_PTR, offsets 0 through 8 are valid and 9 fails.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof(v));
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        STYLESTRUCT ss{};
        {
            TreeGuard g(TreeLock());
            Window* w = FindLiveOrFailLocked(hwnd);
            if (!w) return 0;
            ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
        }
        ss.styleNew = static_cast<DWORD>(value);
        // The WM_STYLECHANGING handler may edit ss.styleNew, and the edited value is what gets
        // stored. The window is looked up again afterwards because the handler may destroy it.
        SendMessageW(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&ss));
        {
            TreeGuard g(TreeLock());
            Window* w = FindLiveLocked(hwnd);
            if (!w) return 0;
            if (index == GWL_STYLE) {
                w->style = ss.styleNew;
            } else {
                w->exStyle = ss.styleNew;
            }
        }
        SendMessageW(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&ss));
        return static_cast<LONG_PTR>(static_cast<LONG>(ss.styleOld));
    }
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            // Only the owning thread may replace the window procedure.
            if (w->thread != GetCurrentThreadId()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            return old;
        case GWLP_ID:
            old = w->id;
            w->id = value;
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWLP_HWNDPARENT: {
            // Child windows are rejected here. For other windows this index sets the owner,
            // normalized to the given window's top-level ancestor; a null or invalid handle clears
            // it, and a window is never left owning itself.
            if (w->style & WS_CHILD) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = reinterpret_cast<LONG_PTR>(w->owner ? w->owner->hwnd : nullptr);
            Window* o = FindLiveLocked(reinterpret_cast<HWND>(value));
            w->owner = o ? RootLocked(o) : nullptr;
            if (w->owner == w) w->owner = nullptr;
            return old;
        }
        default:
            break;
    }
    // Same bounds rule as the getter; the previous bytes are returned.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&old, w->extra.data() + index, sizeof(old));
        std::memcpy(w->extra.data() + index, &value, sizeof(value));
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

// ---- properties ---------------------------------------------------------------------------------

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TreeGuard g(TreeLock());
    Window* w = FindLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Setting an existing name overwrites its value. The lookup does not filter dead windows the
    // way FindLiveLocked does.
    w->props[PropKey(name)] = data;
    return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
    if (!name) return nullptr;
    TreeGuard g(TreeLock());
    Window* w = FindLocked(hwnd);
    if (!w) return nullptr;
    auto it = w->props.find(PropKey(name));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
    if (!name) return nullptr;
    TreeGuard g(TreeLock());
    Window* w = FindLocked(hwnd);
    if (!w) return nullptr;
    auto it = w->props.find(PropKey(name));
    // A missing property returns null, which cannot be told apart from a stored null value.
    if (it == w->props.end()) return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

// ---- text ---------------------------------------------------------------------------------------

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Null text is sent as an empty string; success is whatever the WM_SETTEXT handler returns.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE
                                                                                          : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!text) return SetWindowTextW(hwnd, L"");
    // The first call measures the converted length including the terminator. The string holds that
    // terminator as its last character, so c_str() sees the intended text.
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return FALSE;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return SetWindowTextW(hwnd, wide.c_str());
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    // The buffer is terminated up front, so every failure path leaves an empty string.
    buffer[0] = L'\0';
    if (IsOwnedByCurrentThread(hwnd)) {
        return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                             reinterpret_cast<LPARAM>(buffer)));
    }
    // Another thread's window: read the stored text rather than wait on that thread.
    TreeGuard g(TreeLock());
    Window* w = FindLiveOrFailLocked(hwnd);
    if (!w) return 0;
    // At most maxCount - 1 characters are copied to leave room for the terminator. With text
    // "Hello" and maxCount 4, the buffer gets "Hel" and the return value is 3.
    size_t n = std::min(w->text.size(), static_cast<size_t>(maxCount - 1));
    w->text.copy(buffer, n);
    buffer[n] = L'\0';
    return static_cast<int>(n);
}

int GetWindowTextLengthW(HWND hwnd) {
    // Windows on the current thread are asked by message; others report the stored text length
    // without waiting on their thread.
    if (IsOwnedByCurrentThread(hwnd)) {
        return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
    }
    TreeGuard g(TreeLock());
    Window* w = FindLiveLocked(hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

HWND user::FindTopLevelOfThisProcess(LPCWSTR className, LPCWSTR windowName) {
    RegisterSystemClasses();
    TreeGuard g(TreeLock());
    std::shared_ptr<WindowClass> cls;
    // A class name that is given but not registered matches nothing; a null class name matches any
    // class.
    if (className) {
        cls = FindClassLocked(className);
        if (!cls) return nullptr;
    }
    // Returns the first match in Z order, skipping windows being destroyed. Classes are compared
    // by identity, and titles by exact, case-sensitive equality.
    for (Window* w : Tab().topLevels) {
        if (w->dead || w->destroying) continue;
        if (cls && w->cls != cls) continue;
        if (windowName && w->text != windowName) continue;
        return w->hwnd;
    }
    return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    // Windows of this process are searched before the IPC lookup of other processes.
    if (HWND own = FindTopLevelOfThisProcess(className, windowName)) return own;
    return ipc::FindForeignWindow(className, windowName);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A null procedure yields 0 without calling anything.
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}
