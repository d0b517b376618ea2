# Bad input at the menu: a letter (its whole line is discarded), a number
# above 11 and a negative one. Each gives one empty line and the menu again.
input '0\n\nx 5\n12\n-3\n0\n'
vyx --target "0:image=$IMG"
