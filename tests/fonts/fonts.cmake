# The font set-ups of the tests and the fuzz targets, written into the including folder's
# fonts/: noto.conf and wqy.conf (DejaVu, one Chinese face, and the colour emoji face alone,
# linked into a folder of its own so the set-ups gain no other face), and cjk.conf with both
# Chinese faces.
find_file(ZORNA_EMOJI_FONT NotoColorEmoji.ttf
    PATHS /usr/share/fonts/truetype/noto /usr/share/fonts/noto /usr/share/fonts NO_DEFAULT_PATH)
set(emoji_fonts ${CMAKE_CURRENT_BINARY_DIR}/fonts/emoji)
file(MAKE_DIRECTORY ${emoji_fonts})
if(ZORNA_EMOJI_FONT)
    file(CREATE_LINK ${ZORNA_EMOJI_FONT} ${emoji_fonts}/NotoColorEmoji.ttf SYMBOLIC)
else()
    message(WARNING "NotoColorEmoji.ttf not found (fonts-noto-color-emoji): the emoji tests fail "
        "and fuzzing misses the emoji layout")
endif()
foreach(setup noto wqy cjk)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${setup}.conf.in fonts/${setup}.conf @ONLY)
endforeach()
