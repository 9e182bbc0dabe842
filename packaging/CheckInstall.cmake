# Installs the build into a throw-away prefix and checks what an installed
# program relies on: the layout, one version in both programs, and a new
# program folder seeded from the installed share/tianbiao/dist (not from the
# source tree).
# cmake -DBUILD_DIR=<build> -DVERSION=<x.y.z> -DWORK=<scratch folder> -P CheckInstall.cmake
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/usr")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result})")
endif()

foreach(file
        bin/tianbiao
        bin/tianbiao-cli
        share/tianbiao/dist/报表模板/excel版本设置.xls
        share/tianbiao/dist/报表模板/使用帮助.txt
        share/applications/tianbiao.desktop
        share/metainfo/cn.tianbiao.tianbiao.metainfo.xml
        share/icons/hicolor/scalable/apps/tianbiao.svg
        share/icons/hicolor/16x16/apps/tianbiao.png
        share/icons/hicolor/48x48/apps/tianbiao.png
        share/icons/hicolor/256x256/apps/tianbiao.png
        share/man/man1/tianbiao.1.gz
        share/man/man1/tianbiao-cli.1.gz)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

foreach(program tianbiao tianbiao-cli)
    execute_process(COMMAND "${prefix}/bin/${program}" --version
                    OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT out STREQUAL "${program} V${VERSION}")
        message(FATAL_ERROR "${program} --version printed '${out}' (${result}), expected '${program} V${VERSION}'")
    endif()
endforeach()

# A file only the installed copy has tells where the new folder came from.
file(WRITE "${prefix}/share/tianbiao/dist/报表模板/installed-only.txt" "installed\n")
set(home "${WORK}/home")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TIANBIAO_DIST --unset=TIANBIAO_HOME
                        "${prefix}/bin/tianbiao-cli" settings --home "${home}" show
                OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "tianbiao-cli settings show failed (${result}): ${err}")
endif()
foreach(file 报表模板/installed-only.txt 报表模板/sys2.xlsx .tianbiao-shipped)
    if(NOT EXISTS "${home}/${file}")
        message(FATAL_ERROR "the new program folder lacks ${file}")
    endif()
endforeach()
file(STRINGS "${home}/.tianbiao-shipped" manifest REGEX "installed-only.txt")
if(manifest STREQUAL "")
    message(FATAL_ERROR "the manifest does not list the installed file")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "installed layout checked")
