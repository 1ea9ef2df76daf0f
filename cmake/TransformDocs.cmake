# The docs target: the HTML reference of namespace xform, made by Doxygen
# (Debian: doxygen) from the public headers' /// contracts, with the guides
# of docs/ as its pages and docs/guides.md as its main page. Written to
# <build>/docs/html. Included when TRANSFORM_DOCS is on.
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  message(FATAL_ERROR "TRANSFORM_DOCS is on, but Doxygen was not found (Debian: doxygen)")
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# The installed headers: the public API and nothing else.
set(TRANSFORM_DOCS_HEADERS)
foreach(header IN LISTS TRANSFORM_PUBLIC_HEADERS)
  list(APPEND TRANSFORM_DOCS_HEADERS ${PROJECT_SOURCE_DIR}/${header})
endforeach()
set(TRANSFORM_DOCS_PAGES)
foreach(page IN LISTS TRANSFORM_GUIDES)
  list(APPEND TRANSFORM_DOCS_PAGES ${PROJECT_SOURCE_DIR}/${page})
endforeach()
set(TRANSFORM_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
# Each path quoted, for a source folder whose path has spaces.
string(REPLACE ";" "\" \"" TRANSFORM_DOCS_INPUT
  "\"${TRANSFORM_DOCS_HEADERS};${PROJECT_SOURCE_DIR}/README.md;${TRANSFORM_DOCS_PAGES}\"")
if(TRANSFORM_DOCS_WARNINGS_AS_ERRORS)
  set(TRANSFORM_DOCS_WARN_AS_ERROR FAIL_ON_WARNINGS)
  set(contractsStrict --strict)
else()
  set(TRANSFORM_DOCS_WARN_AS_ERROR NO)
  set(contractsStrict)
endif()
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)

# A fresh folder each time, so a page that is gone does not linger; then the
# names the contracts use (docs/checkContracts.py).
add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${TRANSFORM_DOCS_OUTPUT}
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/docs/checkContracts.py ${contractsStrict}
    ${TRANSFORM_DOCS_OUTPUT}/xml
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "HTML reference in ${TRANSFORM_DOCS_OUTPUT}/html"
  VERBATIM)

# With the tests: the reference built, then checked as a user sees it
# (docs/checkHtml.py: the main page and the Matrix class page in headless
# Chromium when it is installed, every page's links and pictures).
if(BUILD_TESTING)
  add_test(NAME docs.reference
    COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target docs)
  set_tests_properties(docs.reference PROPERTIES FIXTURES_SETUP reference)
  add_test(NAME docs.html
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/docs/checkHtml.py
      ${TRANSFORM_DOCS_OUTPUT}/html)
  set_tests_properties(docs.html PROPERTIES FIXTURES_REQUIRED reference)
endif()
