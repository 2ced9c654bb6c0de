# Installation: the library and its public headers, the Asio platform layer,
# both programs, a CMake package (find_package(parleybot) gives
# parleybot::parleybot and parleybot::asio) and pkg-config files
# (parleybot, parleybot-asio). Included by the top CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PARLEYBOT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/parleybot)

# A sanitized static library needs its consumers to link the sanitizer
# runtimes; the installed package says so.
if(PARLEYBOT_SANITIZE)
  set(PARLEYBOT_CONSUMER_LINK_FLAGS "-fsanitize=address,undefined")
  target_link_options(parleybot INTERFACE $<INSTALL_INTERFACE:${PARLEYBOT_CONSUMER_LINK_FLAGS}>)
else()
  set(PARLEYBOT_CONSUMER_LINK_FLAGS "")
endif()

set(PARLEYBOT_INSTALLED_TARGETS parleybot)
if(TARGET parleybot_asio)
  set_target_properties(parleybot_asio PROPERTIES EXPORT_NAME asio)
  list(APPEND PARLEYBOT_INSTALLED_TARGETS parleybot_asio)
endif()
# Written into the Asio layer's metrics (a static library it links).
set_target_properties(parleybot_metrics PROPERTIES EXPORT_NAME metrics)
list(APPEND PARLEYBOT_INSTALLED_TARGETS parleybot_metrics)
if(TARGET parleybot_bot)
  set_target_properties(parleybot_bot PROPERTIES EXPORT_NAME bot)
  list(APPEND PARLEYBOT_INSTALLED_TARGETS parleybot_bot)
endif()

install(TARGETS ${PARLEYBOT_INSTALLED_TARGETS}
  EXPORT parleybotTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/parleybot
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

# The examples, with the CMakeLists.txt that builds them against this package.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

foreach(program parleybot-cli parley-server)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# --- CMake package ------------------------------------------------------------
install(EXPORT parleybotTargets
  NAMESPACE parleybot::
  DESTINATION ${PARLEYBOT_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/parleybotConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/parleybotConfig.cmake
  INSTALL_DESTINATION ${PARLEYBOT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/parleybotConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/parleybotConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/parleybotConfigVersion.cmake
  DESTINATION ${PARLEYBOT_CMAKE_DIR})

# --- pkg-config -----------------------------------------------------------------
configure_file(${CMAKE_CURRENT_LIST_DIR}/parleybot.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/parleybot.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/parleybot.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET parleybot_asio)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/parleybot-asio.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/parleybot-asio.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/parleybot-asio.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
