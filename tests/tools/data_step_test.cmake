# Run by CTest: the data step's builder, run as the build runs it, on a copy
# of data/ and a game folder of its own. Each build follows one change, so that
# each of its rules is needed alone: nothing changed (nothing is made again),
# an output deleted (it comes back as it was), an output older than its
# sources (made anew), a source renamed with its time kept (the new output is
# made, the one no source makes any more removed).
#   cmake -DBUILDER=<valdremo-data> -DDATA_DIR=<data> -DFONT=<console font> -DWORK_DIR=<scratch> -P data_step_test.cmake
set(data ${WORK_DIR}/data)
set(game ${WORK_DIR}/game)
set(list ${WORK_DIR}/outputs.txt)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${DATA_DIR}/ DESTINATION ${data})

function(build what)
  execute_process(COMMAND ${BUILDER} ${data} ${game} ${FONT} ${list} RESULT_VARIABLE built)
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
file(REMOVE_RECURSE ${WORK_DIR})
