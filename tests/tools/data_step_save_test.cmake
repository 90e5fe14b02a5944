# Run by CTest: the data step's builder, run as the build runs it, beside the
# player's save and maps: a folder it writes into leading into either, whatever
# links lead there, is refused with one line and nothing written; a link at
# one of its files' names is not written through; a Savegame link that leads
# nowhere and a save waiting between its renames are left alone, and no
# Savegame or Maps is made.
#   cmake -DBUILDER=<valdremo-data> -DDATA_DIR=<data> -DFONT=<console font> -DWORK_DIR=<scratch> -P data_step_save_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/data_step_setup.cmake)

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

build("a first build")

# a save and a played map, and a folder of the player's in each
file(WRITE ${game}/Savegame/Game.sav "the player's save")
file(WRITE ${game}/Maps/100_100.map "the player's map")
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
file(READ ${game}/Savegame/100_100.map saved LIMIT 40)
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
# layout | where Savegame leads | whether a save waits.
file(REMOVE_RECURSE ${game}/Savegame)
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
