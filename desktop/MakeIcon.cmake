# Writes the program's icon: the template with the definitions (gradients)
# and the mascot group of the skin put in, so that the artwork is drawn
# once, in the skin.
#   cmake -DSKIN=skin.svg -DTEMPLATE=icon.svg.in -DOUTPUT=icon.svg -P MakeIcon.cmake
file(READ ${SKIN} skin)

# The text from START up to and including the first END after it.
function(cut_out START END RESULT)
  string(FIND "${skin}" "${START}" first)
  if(first EQUAL -1)
    message(FATAL_ERROR "${SKIN} has no ${START}")
  endif()
  string(SUBSTRING "${skin}" ${first} -1 rest)
  string(FIND "${rest}" "${END}" last)
  if(last EQUAL -1)
    message(FATAL_ERROR "${SKIN} has no ${END} after ${START}")
  endif()
  string(LENGTH "${END}" endLength)
  math(EXPR length "${last} + ${endLength}")
  string(SUBSTRING "${rest}" 0 ${length} part)
  set(${RESULT} "${part}" PARENT_SCOPE)
endfunction()

cut_out("<defs>" "</defs>" SKIN_DEFS)
# The mascot's group holds no groups of its own, so its first "</g>" ends it.
cut_out("<g id=\"mascot\"" "</g>" SKIN_MASCOT)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
