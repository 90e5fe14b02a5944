# Shared by the data step's tests: a work folder with copies of data/ and of
# the console font, a game folder of its own, and a build as the build runs it.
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
