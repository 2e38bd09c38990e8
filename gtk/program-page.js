// Whether the page this runs in is one of the program's own page files, which
// lie directly in the program folder (a path ending in "/"). The scripts that
// the browser layer adds to pages are called with the answer.
(function (programFolder) {
  "use strict";
  if (location.protocol !== "file:") return false;
  let path;
  try {
    path = decodeURIComponent(location.pathname);
  } catch (error) {
    return false;  // not UTF-8, so not a file of the program folder
  }
  return path.slice(0, path.lastIndexOf("/") + 1) === programFolder;
})
