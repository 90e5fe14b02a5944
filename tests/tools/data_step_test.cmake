# Run by CTest: the data step's builder, run as the build runs it, on copies
# of data/ and of the console font and a game folder of its own. Each build
# follows one change, so that each of its rules is needed alone: nothing
# changed (nothing is made again), an output deleted (it comes back as it
# was), an output older than its sources (made anew), a source renamed with its
# time kept (the new output is made, the one no source makes any more
# removed), a list damaged to name files outside the game folder and sources
# (they stay), a list edited to name the player's save, map, links and
# folders inside the game folder (they stay), builds cut short and redone (what no source makes any more goes,
# also what only the cut build made).
#   cmake -DBUILDER=<valdremo-data> -DDATA_DIR=<data> -DFONT=<console font> -DWORK_DIR=<scratch> -P data_step_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/data_step_setup.cmake)

function(age file seconds)
  execute_process(COMMAND touch -d @${seconds} ${file} RESULT_VARIABLE touched)
  if(NOT touched EQUAL 0)
    message(FATAL_ERROR "cannot set the time of ${file}")
  endif()
endfunction()

function(expect_year file year what)
  file(TIMESTAMP ${file} got "%Y" UTC)
  if(NOT got STREQUAL year)
    message(FATAL_ERROR "${what}: ${file} is of ${got}, not ${year}")
  endif()
endfunction()

build("a first build")

# nothing changed: an output dated in the future keeps its time
set(kept ${game}/Messages/1.txt)
age(${kept} 4102444800)
build("no change")
expect_year(${kept} 2100 "the data step made an unchanged folder again")

# an output deleted
set(deleted ${game}/Media/GFX/Tiles.png)
file(SHA256 ${deleted} before)
file(REMOVE ${deleted})
build("a deleted output")
if(NOT EXISTS ${deleted})
  message(FATAL_ERROR "the data step left the deleted ${deleted} missing")
endif()
file(SHA256 ${deleted} after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "${deleted} came back different")
endif()

# an output older than its sources
set(aged ${game}/ItemAtt.txt)
age(${aged} 1000000)
build("an aged output")
file(TIMESTAMP ${aged} agedTime "%Y" UTC)
if(agedTime STREQUAL "1970")
  message(FATAL_ERROR "the data step left ${aged}, older than its sources, as it was")
endif()

# a source renamed, its time kept: every output stays as new as the sources
file(RENAME ${data}/maps/99_100.txt ${data}/maps/98_100.txt)
build("a renamed source")
if(NOT EXISTS "${game}/Initial Maps/98_100.map")
  message(FATAL_ERROR "the data step did not make the map of the renamed source")
endif()
if(EXISTS "${game}/Initial Maps/99_100.map")
  message(FATAL_ERROR "the data step left the map no source makes any more")
endif()

function(expect_file file what)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${what}: ${file} is gone")
  endif()
endfunction()

# Writes the files named after "what" and "why" as the list of the last build,
# builds, and expects every one of them still there.
function(build_with_list_naming what why)
  string(REPLACE ";" "\n" listed "${ARGN}")
  file(WRITE ${list} "${listed}\n")
  build("${what}")
  foreach(file ${ARGN})
    expect_file(${file} "${why}")
  endforeach()
endfunction()

# a list cut short by hand, naming files outside the game folder (beside it, by
# "..", through a linked folder) and sources (the font inside it, a data file):
# the build runs, removes none
file(WRITE ${WORK_DIR}/outside.txt "the player's")
file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere)
file(WRITE ${WORK_DIR}/elsewhere/kept.txt "the player's")
file(CREATE_LINK ${WORK_DIR}/elsewhere ${game}/linked SYMBOLIC)
build_with_list_naming("a damaged list" "the data step removed what a damaged list named"
  ${WORK_DIR}/outside.txt ${game}/../outside.txt ${game}/linked/kept.txt ${font} ${data}/palette.txt)
file(REMOVE ${game}/linked)

# a list edited by hand naming the player's save and map, a link and an empty
# folder inside the game folder, a file in a folder of the player's inside one
# the builder makes, a file beside the font there and a source through "..":
# the build removes none
file(MAKE_DIRECTORY ${game}/Savegame ${game}/Maps ${game}/Messages/empty)
file(WRITE ${game}/Savegame/Game.sav "the player's save")
file(WRITE ${game}/Maps/100_100.map "the player's map")
file(WRITE ${game}/Messages/mine/notes.txt "the player's")
file(WRITE ${game}/Fonts/notes.txt "the player's")
file(CREATE_LINK ${WORK_DIR}/outside.txt ${game}/Messages/99.txt SYMBOLIC)
build_with_list_naming("a list naming the player's files" "the data step removed what a list edited by hand named"
  ${game}/Savegame/Game.sav ${game}/Maps/100_100.map ${game}/Messages/99.txt ${game}/Messages/empty
  ${game}/Messages/mine/notes.txt ${game}/Fonts/notes.txt ${game}/Messages/../../data/palette.txt)
if(NOT IS_SYMLINK ${game}/Messages/99.txt OR NOT IS_DIRECTORY ${game}/Messages/empty)
  message(FATAL_ERROR "the data step removed a link or an empty folder a list named")
endif()
file(REMOVE ${game}/Messages/99.txt)
file(REMOVE_RECURSE ${game}/Messages/empty ${game}/Messages/mine)

# a build cut short before the maps (a text source missing), redone: the map
# no source makes any more goes
file(RENAME ${data}/maps/98_100.txt ${data}/maps/97_100.txt)
file(RENAME ${data}/texts/items.txt ${data}/items.txt)
execute_process(COMMAND ${BUILDER} ${data} ${game} ${font} ${list} RESULT_VARIABLE built ERROR_QUIET)
if(built EQUAL 0)
  message(FATAL_ERROR "the data step built without its item texts")
endif()
file(RENAME ${data}/items.txt ${data}/texts/items.txt)
build("a build cut short before the maps")
if(EXISTS "${game}/Initial Maps/98_100.map" OR NOT EXISTS "${game}/Initial Maps/97_100.map")
  message(FATAL_ERROR "after a build cut short before the maps, the redone one left 98_100.map or lacks 97_100.map")
endif()

# a build cut short after a map only it made (a map source after it damaged),
# redone without that map's source: the cut build's map goes
file(RENAME ${data}/maps/97_100.txt ${data}/maps/96_100.txt)
file(WRITE ${data}/maps/zz_damaged.txt "no map\n")
execute_process(COMMAND ${BUILDER} ${data} ${game} ${font} ${list} RESULT_VARIABLE built ERROR_QUIET)
if(built EQUAL 0 OR NOT EXISTS "${game}/Initial Maps/96_100.map")
  message(FATAL_ERROR "the damaged map source did not cut the build short after 96_100.map (${built})")
endif()
file(REMOVE ${data}/maps/zz_damaged.txt)
file(RENAME ${data}/maps/96_100.txt ${data}/maps/95_100.txt)
build("a build cut short after a map only it made")
if(EXISTS "${game}/Initial Maps/96_100.map")
  message(FATAL_ERROR "the redone build left the map only the cut one made")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
