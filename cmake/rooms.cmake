# The rooms of the house: each folder under lib/ (and shell/, ui/) is one static library target.
# A room names the rooms below it as PRIVATE dependencies, so they run one way only; Qt and the
# system libraries are PUBLIC, since the room's headers include them. A room's sources see the
# headers of its own folder and of the rooms it names, no others.
#
#   zorna_room(NAME SOURCES file... [ROOMS room...] [LIBS target...])
#
# defines the target zorna_NAME and a small program, zorna-room-NAME, that links the whole room
# and nothing but what it names: a call into a room it does not name fails that link.
function(zorna_room name)
    cmake_parse_arguments(R "" "" "SOURCES;ROOMS;LIBS" ${ARGN})
    set(target zorna_${name})
    qt_add_library(${target} STATIC ${R_SOURCES})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    # Headers are named from the top ("lib/text/codepage.h"), through a tree of links per room
    # that holds its folder alone. A room's sources see its own tree and the trees of the rooms it
    # names; whatever links a room sees its tree and the trees of the rooms its headers include.
    set(trees ${PROJECT_BINARY_DIR}/rooms-include)
    if(NOT IS_SYMLINK ${trees}/${name}/${folder})
        get_filename_component(parent ${trees}/${name}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${trees}/${name}/${folder} SYMBOLIC)
    endif()
    set(shown ${trees}/${name})
    foreach(source IN LISTS R_SOURCES)
        if(source MATCHES "\\.h$")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
            file(STRINGS ${source} includes REGEX "^#include \"(lib/[a-z]+|ui|shell)/")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^#include \"(lib/)?([a-z]+)/.*" "\\2" room "${line}")
                if(NOT room STREQUAL name)
                    list(APPEND shown ${trees}/${room})
                endif()
            endforeach()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES shown)
    list(TRANSFORM R_ROOMS PREPEND ${trees}/ OUTPUT_VARIABLE seen)
    target_include_directories(${target} PRIVATE ${trees}/${name} ${seen} INTERFACE ${shown})
    list(TRANSFORM R_ROOMS PREPEND zorna_ OUTPUT_VARIABLE rooms)
    target_link_libraries(${target} PRIVATE ${rooms} PUBLIC ${R_LIBS})
    # For the rooms test: the room, its folder, its archive and the rooms it names.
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
