# Throughput of both plug-ins against input size, from bench/run_bench.py's sweep: a flat line is a
# cost linear in the input. Call with -e "data='...'; out='...'".
set terminal pngcairo size 900,540 font "DejaVu Sans,11"
set output out
set title "Tamrix plug-ins: throughput against input size (corpus slices)"
set xlabel "input size"
set ylabel "MB/s (10^6 bytes per second)"
set logscale x 2
set xrange [768:90000000]
set yrange [0:*]
set offsets 0, 0, graph 0.15, 0  # room for the key above the lines
set xtics ("1 KB" 1024, "4 KB" 4096, "16 KB" 16384, "64 KB" 65536, "256 KB" 262144, "1 MB" 1048576, \
           "4 MB" 4194304, "16 MB" 16777216, "64 MB" 67108864)
set grid
set key inside top center horizontal
plot data using 1:3 with linespoints lw 2 pt 7 title "TamrixPluginVornish (leet)", \
     data using 1:2 with linespoints lw 2 pt 5 title "TamrixPluginSQL"
