# Fails when a front end's word stands in a library below the front ends: a
# command-line option (--force) or a caption of one of the window's buttons
# (“添加视频”) in a string of core/, tts/, media/, config/ or jobs/. The jobs report
# values; app/windowtext and cli/clitext put them into words.
#   cmake -DSOURCE_DIR=<repository> -P checkfrontendwords.cmake

# The window's button captions, as its form gives them.
set(captions)
set(inButton FALSE)
set(inText FALSE)
file(STRINGS ${SOURCE_DIR}/app/mainwindow.ui form ENCODING UTF-8)
foreach(line IN LISTS form)
  if(line MATCHES "<widget ")
    set(inText FALSE)
    if(line MATCHES "class=\"QPushButton\"")
      set(inButton TRUE)
    else()
      set(inButton FALSE)
    endif()
  elseif(inButton AND line MATCHES "<property name=\"text\">")
    set(inText TRUE)
  endif()
  if(inText AND line MATCHES "<string>([^<]+)</string>")
    list(APPEND captions "${CMAKE_MATCH_1}")
    set(inButton FALSE)
    set(inText FALSE)
  endif()
endforeach()
list(LENGTH captions count)
if(count LESS 10)
  message(FATAL_ERROR "found only ${count} button captions in app/mainwindow.ui")
endif()

file(GLOB_RECURSE sources
     ${SOURCE_DIR}/core/*.h ${SOURCE_DIR}/core/*.cpp
     ${SOURCE_DIR}/tts/*.h ${SOURCE_DIR}/tts/*.cpp
     ${SOURCE_DIR}/media/*.h ${SOURCE_DIR}/media/*.cpp
     ${SOURCE_DIR}/config/*.h ${SOURCE_DIR}/config/*.cpp
     ${SOURCE_DIR}/jobs/*.h ${SOURCE_DIR}/jobs/*.cpp)
set(found)
foreach(source IN LISTS sources)
  file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
  file(STRINGS ${source} lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    # Only what stands in a string: comments may name what the front ends say.
    string(REGEX REPLACE "^[ \t]*//.*" "" code "${line}")
    if(code MATCHES "\"[^\"]*--[a-z][^\"]*\"")
      list(APPEND found "${name}: an option: ${CMAKE_MATCH_0}")
    endif()
    # The settings file's own comment lines tell its reader where the window
    # takes the same values: its header says so (程序窗口), a setting's help
    # begins 可不填. They are that file's words, not a front end's message.
    if(code MATCHES "程序窗口|可不填：")
      continue()
    endif()
    foreach(caption IN LISTS captions)
      string(FIND "${code}" "“${caption}”" at)
      if(at GREATER -1)
        list(APPEND found "${name}: a window caption: “${caption}”")
      endif()
    endforeach()
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "front-end words below app/ and cli/:\n  ${lines}")
endif()
