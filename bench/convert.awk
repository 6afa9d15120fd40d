# The conversion of a generated report as a gawk FIELDWIDTHS pipeline, for
# comparison: the same cleaning, cutting, quoting, charset and two outputs.
# Run in the C locale on the raw bytes:
#   LC_ALL=C gawk -v result=R.txt -v sql=R.sql -v base=R -f convert.awk REPORT
BEGIN {
    RS = "\r\n"; ORS = "\r\n"
    FIELDWIDTHS = "4 9 24 16 11 10"
    # The letters the generator writes, code page 850 to 1252.
    n = split("\216 \231 \232 \204 \224 \201 \341 \202", from, " ")
    split("\304 \326 \334 \344 \366 \374 \337 \351", to, " ")
}
/^[ \t]*ANFANG/ { inTable = 1; next }
/^[ \t]*ENDE/ { inTable = 0; next }
!inTable { next }
/^[ \t]*$/ || /^    ##/ || /^    ABR/ || /^     ____/ || /^    ____/ || /gesamt \(/ || /^             / || length($0) < 9 { next }
/^    KTO_NR/ {
    if (seenHeader++) next
    cols = "Sel,DVN"
    for (i = 2; i <= NF; i++) { v = $i; gsub(/^[ \t]+|[ \t]+$/, "", v); gsub(/_/, "", v); cols = cols "," v }
    print cols > result
    next
}
{
    row = "\"\",\"" base "\""
    for (i = 2; i <= NF; i++) {
        v = $i
        gsub(/^[ \t]+|[ \t]+$/, "", v)
        gsub(/"/, "\"\"", v)
        row = row ",\"" v "\""
    }
    gsub(/ +"/, "\"", row)
    gsub(/" +/, "\"", row)
    for (k = 1; k <= n; k++) gsub(from[k], to[k], row)
    print row > result
    print "Insert into ABR33a (" cols ") values (" row ");" > sql
}
