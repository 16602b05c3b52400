# kuvra_check_strip_url(URL): the address of the page in the window's top strip must be a web
# address whose path is /007/gear.shtml. Plain http is allowed, with a warning: anyone on the
# network path can replace that page.
# Run as a script (cmake -DKUVRA_STRIP_URL=... -P KuvraStripUrl.cmake) it checks that value.
function(kuvra_check_strip_url url)
  if(NOT url MATCHES "^https?://[^/]+/007/gear\\.shtml$")
    message(FATAL_ERROR "KUVRA_STRIP_URL must be an HTTP address whose path is /007/gear.shtml, "
                        "not '${url}'")
  endif()
  if(url MATCHES "^http://" AND NOT url MATCHES "^http://(localhost|127\\.0\\.0\\.1|\\[::1\\])[:/]")
    message(WARNING "KUVRA_STRIP_URL '${url}' is plain http: anyone on the network path can "
                    "change the page the strip shows. Prefer https.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kuvra_check_strip_url("${KUVRA_STRIP_URL}")
endif()
