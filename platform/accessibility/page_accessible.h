// The toolkit's accessible objects for the entries of the mirror: what an assistive technology
// asks of one (name, role, states, children, place, action, value, text) is answered from its
// entry. Four types, so that each object offers only the interfaces that fit its role: every
// object has a place on the screen; buttons and links have an action, progress bars a value,
// headings, paragraphs and text their text.
#pragma once

#include <atk/atk.h>

#include "platform/accessibility/accessible_mirror.h"
#include "platform/accessibility/atk_library.h"

// Registers the types; the first call does it, later ones return its answer.
bool RegisterPageAccessibleTypes(const AtkLibrary& atk);
// A new object for the entry (one reference, the caller's).
AtkObject* NewPageAccessible(AccessibleEntry* entry);
// The entry is going: the object answers as an empty, defunct one from now on.
void DetachPageAccessible(AtkObject* object);
