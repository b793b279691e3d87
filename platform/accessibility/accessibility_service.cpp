#include "platform/accessibility/accessibility_service.h"

#include <atk-bridge.h>
#include <errno.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/accessibility/page_accessible.h"

namespace {

// What the window's thread hands over. Never destroyed: the service thread may still be
// running while the process ends.
struct Handover {
    std::mutex mutex;
    PublishedContent pending;  // guarded by mutex, as are the two flags
    bool hasPending = false;
    bool wakeScheduled = false;
};
Handover& handover = *new Handover;
std::atomic<bool> g_failed{false};

// The service thread's own; never destroyed, for the same reason.
AccessibleMirror* g_mirror = nullptr;
struct EmissionHook {
    guint signal;
    gulong hook;
};
std::vector<EmissionHook>& hooks = *new std::vector<EmissionHook>;

gboolean ApplyPending(gpointer) {
    PublishedContent content;
    {
        std::lock_guard<std::mutex> lock(handover.mutex);
        handover.wakeScheduled = false;
        if (!handover.hasPending) return G_SOURCE_REMOVE;
        content = std::move(handover.pending);
        handover.pending = {};
        handover.hasPending = false;
    }
    g_mirror->Apply(content);
    return G_SOURCE_REMOVE;
}

// The toolkit's questions about the program as a whole.

AtkObject* GetRoot() {
    return g_mirror != nullptr ? g_mirror->program() : nullptr;
}

const gchar* GetToolkitName() {
    return program_invocation_short_name;
}

const gchar* GetToolkitVersion() {
    return "1";
}

// The bridge listens to "<toolkit>:<type>:<signal>", as toolkits offer it: a hook on the emission
// of that signal by any object of the type.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType) {
    gchar** parts = g_strsplit(eventType, ":", 3);
    guint id = 0;
    if (g_strv_length(parts) == 3) {
        const GType type = g_type_from_name(parts[1]);
        if (type != 0) {
            // A type's signals exist once its class (or interface) has been made.
            if (G_TYPE_IS_INTERFACE(type)) {
                g_type_default_interface_ref(type);
            } else {
                g_type_class_ref(type);
            }
            const guint signal = g_signal_lookup(parts[2], type);
            if (signal != 0) {
                hooks.push_back(
                    {signal, g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr)});
                id = static_cast<guint>(hooks.size());
            }
        }
    }
    g_strfreev(parts);
    return id;
}

void RemoveGlobalEventListener(guint id) {
    if (id == 0 || id > hooks.size() || hooks[id - 1].hook == 0) return;
    g_signal_remove_emission_hook(hooks[id - 1].signal, hooks[id - 1].hook);
    hooks[id - 1].hook = 0;
}

void AnswerForTheProgram(const AtkLibrary& atk) {
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(atk.utilType()));
    util->get_root = GetRoot;
    util->get_toolkit_name = GetToolkitName;
    util->get_toolkit_version = GetToolkitVersion;
    util->add_global_event_listener = AddGlobalEventListener;
    util->remove_global_event_listener = RemoveGlobalEventListener;
}

void Fail(const char* why) {
    std::fprintf(stderr, "accessibility: %s; assistive technologies will not see the window\n",
                 why);
    g_failed = true;
}

void Run() {
    const AtkLibrary* atk = LoadAtkLibrary();
    if (atk == nullptr) return Fail("the accessibility toolkit cannot be loaded");
    if (!RegisterPageAccessibleTypes(*atk)) return Fail("its object types cannot be made");
    AnswerForTheProgram(*atk);
    g_mirror = new AccessibleMirror(*atk);
    // The first content, so that the program joins the bus with its page in place.
    ApplyPending(nullptr);
    if (atk->bridgeInit(nullptr, nullptr) != 0)
        return Fail("the accessibility bus cannot be joined");
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
}

}  // namespace

void StartAccessibilityService() {
    // The thread lives as long as the process: the bus connection and the objects clients hold
    // go with it.
    std::thread(Run).detach();
}

void SendToAccessibilityService(PublishedContent content) {
    if (g_failed) return;
    {
        std::lock_guard<std::mutex> lock(handover.mutex);
        // Content not merged yet keeps its tree when the new one brings none.
        if (!content.page && handover.hasPending) content.page = std::move(handover.pending.page);
        handover.pending = std::move(content);
        handover.hasPending = true;
        if (handover.wakeScheduled) return;
        handover.wakeScheduled = true;
    }
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, ApplyPending, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}
