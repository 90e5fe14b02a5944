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
# today's rules: links are listed as links, never followed
cmake_minimum_required(VERSION 3.16)
set(data ${WORK_DIR}/data)
set(game ${WORK_DIR}/game)
set(list ${WORK_DIR}/outputs.txt)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${DATA_DIR}/ DESTINATION ${data})
# the builder gets a copy of the font, a source inside the game folder: a fault
# of its never reaches the system's
get_filename_component(fontName ${FONT} NAME)
set(font ${game}/Fonts/${fontName})
configure_file(${FONT} ${font} COPYONLY)

function(build what)
  execute_process(COMMAND ${BUILDER} ${data} ${game} ${font} ${list} RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "the data step failed (${built}) after ${what}")
  endif()
endfunction()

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

# --- the player's save and maps, wherever links lead ---

# Every entry below the work folder, a line each: a link and where it leads, a
# folder, or a file and the hash of its bytes.
function(snapshot out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${WORK_DIR}/*)
  set(lines "")
  foreach(entry ${entries})
    if(IS_SYMLINK ${entry})
      file(READ_SYMLINK ${entry} target)
      list(APPEND lines "${entry} -> ${target}")
    elseif(IS_DIRECTORY ${entry})
      list(APPEND lines "${entry}/")
    else()
      file(SHA256 ${entry} hash)
      list(APPEND lines "${entry} ${hash}")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Removes an output so that the build has work to do, builds, and expects the
# work folder as it was: when outcome is "built" the build succeeds and makes
# the output again, no more; when it is "refused" it ends with one line and
# writes nothing.
function(build_expecting outcome what)
  set(output ${game}/ItemAtt.txt)
  if(outcome STREQUAL "built")
    snapshot(before)
    file(REMOVE ${output})
  else()
    file(REMOVE ${output})
    snapshot(before)
  endif()
  execute_process(COMMAND ${BUILDER} ${data} ${game} ${font} ${list} RESULT_VARIABLE built ERROR_VARIABLE said)
  string(REGEX MATCHALL "\n" lineEnds "${said}")
  list(LENGTH lineEnds lineCount)
  if(outcome STREQUAL "built" AND NOT built EQUAL 0)
    message(FATAL_ERROR "the data step failed (${built}) with ${what}: ${said}")
  elseif(outcome STREQUAL "refused" AND (built EQUAL 0 OR NOT lineCount EQUAL 1))
    message(FATAL_ERROR "the data step did not refuse ${what} with one line (${built}): ${said}")
  endif()
  snapshot(after)
  set(gone ${before})
  set(added ${after})
  list(REMOVE_ITEM gone ${after})
  list(REMOVE_ITEM added ${before})
  if(gone OR added)
    string(REPLACE ";" "\n  " gone "${gone}")
    string(REPLACE ";" "\n  " added "${added}")
    message(FATAL_ERROR "with ${what} the data step changed the work folder: gone\n  ${gone}\nmade\n  ${added}")
  endif()
endfunction()

# a save and a played map, and a folder of the player's in each
file(WRITE ${game}/Savegame/100_100.map "the saved map")
file(WRITE ${game}/Savegame/letters/1.txt "the player's")
file(WRITE ${game}/Maps/texts/1.txt "the player's")
file(CREATE_LINK ${game} ${WORK_DIR}/via SYMBOLIC)

# A folder the builder writes into that leads into the save or the maps: as a
# link (relative, absolute, through another link) to the folder itself or one
# below it. Each row: the folder | where its link leads.
foreach(row "Initial Maps|Savegame" "Messages|${game}/Maps/texts" "Communication|../via/Savegame/letters"
            "Media|Maps/../Savegame")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 folder)
  list(GET row 1 target)
  file(REMOVE_RECURSE "${game}/${folder}")
  file(CREATE_LINK ${target} "${game}/${folder}" SYMBOLIC)
  build_expecting(refused "${folder} leading to ${target}")
  file(REMOVE "${game}/${folder}")
  build("${folder} made again")
endforeach()
file(REMOVE ${WORK_DIR}/via)

# a link at the name of a file the builder writes, leading into the save (an
# output removed, so that the build has work to do): the build fails, the
# save's file is kept
set(map "${game}/Initial Maps/100_100.map")
file(REMOVE ${map} ${game}/ItemAtt.txt)
file(CREATE_LINK ../Savegame/100_100.map ${map} SYMBOLIC)
execute_process(COMMAND ${BUILDER} ${data} ${game} ${font} ${list} RESULT_VARIABLE result ERROR_QUIET)
file(READ ${game}/Savegame/100_100.map saved)
if(result EQUAL 0 OR NOT saved STREQUAL "the saved map")
  message(FATAL_ERROR "the data step wrote through a link at 100_100.map (${result}): ${saved}")
endif()
file(REMOVE ${map})
build("100_100.map made again")

# The save where the game finds it at its next start, the builder leaving it
# alone and making no Savegame or Maps of its own: a link that leads nowhere
# (its disk not mounted), a linked save between its renames (the new one at
# <folder>.ready, the old one at <folder>.old, the record beside them), a save
# in the game folder between its renames with no Maps yet. Each row: the
# layout | where Savegame leads ("" for no link) | whether a save waits.
file(RENAME ${game}/Savegame ${WORK_DIR}/saved)
foreach(row "Savegame leading to a disk not mounted|${WORK_DIR}/unmounted/save|no"
            "a linked save between its renames|../disk/save|yes" "a save between its renames|no link|yes")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 layout)
  list(GET row 1 target)
  list(GET row 2 waits)
  if(target STREQUAL "no link")
    file(REMOVE_RECURSE ${game}/Maps)
    set(save ${game}/Savegame)
  else()
    file(CREATE_LINK ${target} ${game}/Savegame SYMBOLIC)
    get_filename_component(save ${target} ABSOLUTE BASE_DIR ${game})
  endif()
  if(waits)
    file(WRITE ${save}.ready/Game.sav "the new save")
    file(WRITE ${save}.old/Game.sav "the old save")
    file(WRITE ${save}.swap "finish")
  endif()
  build_expecting(built "${layout}")
  # the waiting save is the player's too
  if(target STREQUAL "no link")
    foreach(waiting "Savegame" "Savegame.ready")
      file(REMOVE_RECURSE "${game}/Initial Maps")
      file(CREATE_LINK ${waiting} "${game}/Initial Maps" SYMBOLIC)
      build_expecting(refused "Initial Maps leading to ${waiting} while a save waits")
      file(REMOVE "${game}/Initial Maps")
    endforeach()
  endif()
  file(REMOVE_RECURSE ${save}.ready ${save}.old ${save}.swap)
  if(NOT target STREQUAL "no link")
    file(REMOVE ${game}/Savegame)
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
