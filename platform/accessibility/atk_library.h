// The accessibility toolkit and its bridge to the desktop's accessibility bus, loaded when the
// accessibility service starts instead of when the program starts: with them come D-Bus and the
// assistive technologies' client library, which a desktop without a screen reader never needs.
#pragma once

#include <atk-bridge.h>
#include <atk/atk.h>

// The calls the service makes; each has the type of the toolkit function it stands for.
struct AtkLibrary {
    decltype(&atk_object_get_type) objectType;
    decltype(&atk_util_get_type) utilType;
    decltype(&atk_action_get_type) actionType;
    decltype(&atk_component_get_type) componentType;
    decltype(&atk_value_get_type) valueType;
    decltype(&atk_text_get_type) textType;
    decltype(&atk_state_set_new) stateSetNew;
    decltype(&atk_state_set_add_state) stateSetAddState;
    decltype(&atk_object_notify_state_change) notifyStateChange;
    decltype(&atk_range_new) rangeNew;
    decltype(&atk_bridge_adaptor_init) bridgeInit;
};

// Both libraries from the system's library folder, loaded by the first call; null when either
// cannot be loaded, and every later call says the same. Call from the service's thread only.
const AtkLibrary* LoadAtkLibrary();
