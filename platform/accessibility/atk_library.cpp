/*
 * Resolves every toolkit and bridge function the service calls into one table on the first call
 * and caches the outcome, so a failure is final for the process.
 */
#include "platform/accessibility/atk_library.h"

#include "platform/kernel/late_library.h"

namespace {

// Null if either library fails to open or any symbol is missing; the && chain stops at the first
// missing symbol.
const AtkLibrary* Load() {
    void* toolkit = OpenLateLibrary(IEFIX_ATK_LIBRARY);
    if (toolkit == nullptr) return nullptr;
    void* bridge = OpenLateLibrary(IEFIX_ATK_BRIDGE_LIBRARY);
    if (bridge == nullptr) return nullptr;
    // Static so the returned pointer stays valid for the rest of the process.
    static AtkLibrary atk;
    bool complete =
        ResolveLateSymbol(toolkit, "atk_object_get_type", atk.objectType) &&
        ResolveLateSymbol(toolkit, "atk_util_get_type", atk.utilType) &&
        ResolveLateSymbol(toolkit, "atk_action_get_type", atk.actionType) &&
        ResolveLateSymbol(toolkit, "atk_component_get_type", atk.componentType) &&
        ResolveLateSymbol(toolkit, "atk_value_get_type", atk.valueType) &&
        ResolveLateSymbol(toolkit, "atk_text_get_type", atk.textType) &&
        ResolveLateSymbol(toolkit, "atk_state_set_new", atk.stateSetNew) &&
        ResolveLateSymbol(toolkit, "atk_state_set_add_state", atk.stateSetAddState) &&
        ResolveLateSymbol(toolkit, "atk_object_notify_state_change", atk.notifyStateChange) &&
        ResolveLateSymbol(toolkit, "atk_range_new", atk.rangeNew) &&
        ResolveLateSymbol(bridge, "atk_bridge_adaptor_init", atk.bridgeInit);
    return complete ? &atk : nullptr;
}

}  // namespace

const AtkLibrary* LoadAtkLibrary() {
    // Function-local static: Load runs only once, and every later call returns its result.
    static const AtkLibrary* const atk = Load();
    return atk;
}
