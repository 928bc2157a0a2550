# Doxygen input filter for the public headers: their comments are ordinary line comments,
# written for readers of the header. For the reference they become documentation comments:
# the file's opening block describes the file, a comment line before a declaration describes
# that declaration, and a comment after a member on its line describes that member.
BEGIN { opening = 1 }
{
  if (opening && $0 ~ /^[ \t]*\/\//) {
    if (!started) { print "/// @file"; started = 1 }
    sub(/\/\//, "///")
    print
    next
  }
  if ($0 !~ /^[ \t]*$/) opening = 0
  if ($0 ~ /^[ \t]*\/\/([^\/]|$)/) {
    sub(/\/\//, "///")
  } else if ($0 ~ /[;,{][ \t]+\/\/ /) {
    sub(/[ \t]+\/\/ /, " ///< ")
  }
  print
}
