# Theme, icon table, command definitions and command execution of the terminal companion, plus the
# command files shipped beside the program. Included from this folder's CMakeLists.txt.
include(GoogleTest)

add_library(terminal_commands STATIC
    config/app_theme.cpp
    config/app_theme.h
    config/system_appearance.cpp
    config/system_appearance.h
    config/theme_controller.cpp
    config/theme_controller.h
    utils/icon_utils.cpp
    utils/icon_utils.h
    core/command_entry.cpp
    core/command_entry.h
    services/captured_run.cpp
    services/captured_run.h
    services/command_feedback.cpp
    services/command_feedback.h
    services/command_service.cpp
    services/command_service.h
    widgets/command_dialogs.cpp
    widgets/command_dialogs.h
)
target_include_directories(terminal_commands PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(terminal_commands PUBLIC Qt6::Widgets Qt6::DBus)

# The command files land in bin/assets, beside the executable that reads them.
set(TERMINAL_ASSET_FILES quick_commands.json terminal_toolbar_commands.json)
set(TERMINAL_ASSET_OUTPUTS)
foreach(asset IN LISTS TERMINAL_ASSET_FILES)
    set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets/${asset})
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/assets
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/assets/${asset} ${out}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/${asset}
        COMMENT "Copying terminal asset ${asset}")
    list(APPEND TERMINAL_ASSET_OUTPUTS ${out})
endforeach()
add_custom_target(terminal_assets ALL DEPENDS ${TERMINAL_ASSET_OUTPUTS})
if(TARGET MorvaneTerm)
    add_dependencies(MorvaneTerm terminal_assets)
endif()

if(BUILD_TESTING)
    # A settings portal stand-in for the theme tests, run on a private bus of its own.
    add_executable(fake_appearance_portal tests/fake_appearance_portal.cpp)
    target_link_libraries(fake_appearance_portal PRIVATE Qt6::Core Qt6::DBus)

    add_executable(terminal_theme_tests tests/app_theme_test.cpp tests/system_appearance_test.cpp)
    target_link_libraries(terminal_theme_tests PRIVATE terminal_commands qt_gtest_main)
    add_dependencies(terminal_theme_tests fake_appearance_portal)
    gtest_discover_tests(terminal_theme_tests DISCOVERY_TIMEOUT 60)

    add_executable(captured_run_host tests/captured_run_host.cpp)
    target_link_libraries(captured_run_host PRIVATE terminal_commands)

    add_executable(terminal_command_tests
        tests/icon_utils_test.cpp
        tests/command_entry_test.cpp
        tests/command_service_test.cpp
        tests/command_dialogs_test.cpp
    )
    target_link_libraries(terminal_command_tests PRIVATE terminal_commands qt_gtest_main)
    add_dependencies(terminal_command_tests terminal_assets captured_run_host)
    gtest_discover_tests(terminal_command_tests DISCOVERY_TIMEOUT 60)
endif()
