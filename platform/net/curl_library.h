// libcurl, loaded the first time a request is made instead of when the program starts: with it
// come TLS, LDAP, Kerberos, SSH and ICU libraries that the window's first frame never needs.
#pragma once

#include <curl/curl.h>

// The calls the program makes; each has the type of the libcurl function it stands for.
struct CurlLibrary {
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_mime_init) mimeInit;
    decltype(&curl_mime_free) mimeFree;
    decltype(&curl_mime_addpart) mimeAddPart;
    decltype(&curl_mime_name) mimeName;
    decltype(&curl_mime_data) mimeData;
};

// The library from the system's library folder, loaded and globally initialised by the first
// call from any thread; null when it cannot be loaded, and every later call says the same.
const CurlLibrary* LoadCurlLibrary();
