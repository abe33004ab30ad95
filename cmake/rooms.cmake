# The rooms of the house: each folder under lib/ (and shell/, ui/) is one static library target.
# A room names the rooms below it as PRIVATE dependencies, so they run one way only; Qt and the
# system libraries are PUBLIC, since the room's headers include them.
#
#   zorna_room(NAME SOURCES file... [ROOMS room...] [LIBS target...])
#
# defines the target zorna_NAME and a small program, zorna-room-NAME, that links the whole room
# and nothing but what it names: a call into a room it does not name fails that link.
function(zorna_room name)
    cmake_parse_arguments(R "" "" "SOURCES;ROOMS;LIBS" ${ARGN})
    set(target zorna_${name})
    qt_add_library(${target} STATIC ${R_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    list(TRANSFORM R_ROOMS PREPEND zorna_ OUTPUT_VARIABLE rooms)
    target_link_libraries(${target} PRIVATE ${rooms} PUBLIC ${R_LIBS})
    # For the rooms test: the room, its folder, its archive and the rooms it names.
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    list(JOIN R_ROOMS " " named)
    set_property(GLOBAL APPEND PROPERTY ZORNA_ROOMS
        "${name} ${folder} $<TARGET_FILE:${target}> ${named}")

    if(ZORNA_FUZZ)
        return() # instrumented objects link only into the fuzz target
    endif()
    add_executable(zorna-room-${name} ${PROJECT_SOURCE_DIR}/cmake/room.cpp)
    target_link_libraries(zorna-room-${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
    set_target_properties(zorna-room-${name} PROPERTIES AUTOMOC OFF
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/rooms)
endfunction()

# Writes every room, one a line ("name folder archive named-room..."), to FILE.
function(zorna_write_rooms file)
    get_property(rooms GLOBAL PROPERTY ZORNA_ROOMS)
    list(JOIN rooms "\n" text)
    file(GENERATE OUTPUT ${file} CONTENT "${text}\n")
endfunction()
