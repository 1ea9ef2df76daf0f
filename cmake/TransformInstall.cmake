# Install rules: the library, its public headers, the demo, an exported
# target set with the transform:: namespace, a CMake package and the .pc files.
include(CMakePackageConfigHelpers)

set(TRANSFORM_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/transform")

install(TARGETS transform transform_sameBits
  EXPORT transformTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
)
install(FILES ${TRANSFORM_PUBLIC_HEADERS}
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/transform"
)
if(TARGET stackMatrixDemo)
  # An installed demo finds a shared library beside it in any prefix.
  file(RELATIVE_PATH demoToLib
    "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
  if(NOT APPLE)
    set_target_properties(stackMatrixDemo PROPERTIES INSTALL_RPATH "$ORIGIN/${demoToLib}")
  endif()
  install(TARGETS stackMatrixDemo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

install(EXPORT transformTargets
  NAMESPACE transform::
  DESTINATION "${TRANSFORM_CMAKE_DIR}"
)
configure_package_config_file(cmake/transformConfig.cmake.in
  "${PROJECT_BINARY_DIR}/transformConfig.cmake"
  INSTALL_DESTINATION "${TRANSFORM_CMAKE_DIR}"
)
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/transformConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion
)
install(FILES
  "${PROJECT_BINARY_DIR}/transformConfig.cmake"
  "${PROJECT_BINARY_DIR}/transformConfigVersion.cmake"
  DESTINATION "${TRANSFORM_CMAKE_DIR}"
)

# The .pc file finds its prefix from its own place, so a staged or moved
# install (cmake --install --prefix ...) still gives working flags. A build
# for /usr (a distribution's package, staged with DESTDIR) names /usr
# outright instead, as the system's own .pc files do: pkg-config then leaves
# the system's include and library folders out of the flags, which a path
# through pkgconfig/../../.. would defeat.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(TRANSFORM_PC_PREFIX "/usr")
else()
  file(RELATIVE_PATH TRANSFORM_PC_UP
    "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" TRANSFORM_PC_UP "${TRANSFORM_PC_UP}")
  set(TRANSFORM_PC_PREFIX "\${pcfiledir}/${TRANSFORM_PC_UP}")
endif()
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TRANSFORM_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TRANSFORM_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(cmake/transform.pc.in "${PROJECT_BINARY_DIR}/transform.pc" @ONLY)

# transform-samebits.pc: for pkg-config users, the flags transform::sameBits
# gives a CMake consumer, in GCC's and Clang's spelling. pkg-config cannot ask
# which compiler the consumer runs, so they are the ones this build's
# compiler and processor call for, as the library's own are; on 32-bit x86
# they differ from other targets', which is why the file sits in the
# architecture's libdir beside transform.pc.
set(TRANSFORM_PC_SAME_BITS_FLAGS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(TRANSFORM_PC_SAME_BITS_FLAGS "-ffp-contract=off")
  if(TRANSFORM_SSE2_MATH)
    string(APPEND TRANSFORM_PC_SAME_BITS_FLAGS " -msse2 -mfpmath=sse")
  endif()
endif()
configure_file(cmake/transform-samebits.pc.in "${PROJECT_BINARY_DIR}/transform-samebits.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/transform.pc" "${PROJECT_BINARY_DIR}/transform-samebits.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
)
