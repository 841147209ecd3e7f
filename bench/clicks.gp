# Clicks per second over time, one line per scenario of scripts/bench.
# gnuplot -e "series='bench-series.dat'; plot_file='out.png'" clicks.gp
set terminal pngcairo size 1000,560 font "sans,10"
set output plot_file
stats series using 1 nooutput
set key outside right top
set logscale y
set yrange [0.5:200000]
set xlabel "seconds into the scenario"
set ylabel "clicks per second (log scale)"
set title "Clicks reaching the bench's counter window"
set grid ytics xtics
plot for [i=0:STATS_blocks-1] series index i using 1:2 with linespoints pointsize 0.4 title columnheader(1), \
     63000 with lines dashtype 2 lc rgb "gray" title "63,000 /s requested"
