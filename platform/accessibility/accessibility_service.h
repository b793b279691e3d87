// The thread of the accessibility service: it loads the toolkit and its bridge, joins the
// accessibility bus, and from then on answers assistive technologies from its mirror of the
// published content (accessible_mirror.h). Its main loop is the process's default GLib context,
// which nothing else in the program runs; the window's thread only hands it content.
#pragma once

#include "platform/accessibility/accessible_mirror.h"

// Starts the thread. The bus address is in the environment (AT_SPI_BUS_ADDRESS) by then.
void StartAccessibilityService();
// Hands the content over without waiting: the thread merges the latest content when it next
// runs. Dropped once the service has failed to start.
void SendToAccessibilityService(PublishedContent content);
