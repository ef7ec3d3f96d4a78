#!/bin/bash
# Regenerates every image in this folder from nothing:
#   background.gif                 window background (500x350, grey palette)
#   icon.svg                       master drawing of the program icon
#   icon16.png                     hand-aligned 16x16 variant of the icon
#   icon32.png .. icon256.png      icon rendered from icon.svg
#
# Needs:  apt-get install imagemagick librsvg2-bin   (plus awk, always present)
#
# The output is deterministic: the paper grain uses a fixed random seed and
# the PNG writer is told to leave out its time stamps, so running this again
# gives byte-identical files and no spurious diffs in git.
set -euo pipefail

cd "$(dirname "$0")"

# /usr/local/bin may hold other tools called convert; always use Debian's.
IM=/usr/bin/convert
RSVG=/usr/bin/rsvg-convert
for tool in "$IM" "$RSVG"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool: apt-get install imagemagick librsvg2-bin" >&2
        exit 1
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

PNGOPTS=(-strip -define png:exclude-chunks=date,time)

# ---------------------------------------------------------------------------
# Background
# ---------------------------------------------------------------------------
W=500
H=350

# Height map of the braid, written as a plain PGM.  Three ribbons follow
# phase-shifted sine waves; the depth of each one follows sin(2*theta), which
# makes every crossing alternate over/under the way a real plait does (a plain
# sin/cos depth would give a twisted rope instead).  Where ribbons overlap the
# one nearest the viewer wins, so its bevelled edge leaves a step down onto
# the ribbon passing beneath it, and the emboss shading turns that into the
# over/under look.  Two thin rules frame the band so its top edge is visible
# in the part of the window that is not hidden.
awk -v W="$W" -v H="$H" 'BEGIN {
    pi    = atan2(0, -1)
    yc    = 276          # centre line of the band
    amp   = 38           # how far each ribbon swings up and down
    wl    = 168          # wavelength; 500/168 gives three full waves
    hw    = 12.5         # half width of a ribbon, measured across it
    bevel = 3.5          # width of the sloped ribbon edge
    om    = 2 * pi / wl
    rule1 = 216          # upper framing rule
    rule2 = 336          # lower framing rule
    print "P2"; print W, H; print 65535
    for (y = 0; y < H; y++) {
        line = ""
        for (x = 0; x < W; x++) {
            best = -1e9; h = 0
            for (k = 0; k < 3; k++) {
                th = om * x + 2 * pi * k / 3
                yk = yc - amp * sin(th)
                sl = -amp * om * cos(th)
                d  = (y - yk) / sqrt(1 + sl * sl)
                ad = d < 0 ? -d : d
                if (ad >= hw) continue
                z = sin(2 * th)
                if (z <= best) continue
                best = z
                p = (hw - ad) / bevel; if (p > 1) p = 1
                # a faint groove along the middle reads as a folded ribbon
                g = 0.28 * exp(-(d / 1.6) * (d / 1.6))
                h = p * (0.62 + 0.38 * (z + 1) / 2) - g
            }
            for (r = 0; r < 2; r++) {
                ry = r ? rule2 : rule1
                dr = y - ry; if (dr < 0) dr = -dr
                if (dr < 1.5 && h < 0.45) h = 0.45 * (1.5 - dr) / 1.5 + 0.0
            }
            if (h < 0) h = 0
            line = line sprintf("%d ", h * 65535 * 0.5)
        }
        print line
    }
}' > "$tmp/height.pgm"

# Emboss: light from the upper left.  A flat area comes out of -shade at
# sin(elevation); shift that to mid grey and keep the swing small, so that an
# overlay leaves the plain paper untouched and only nudges it where the
# ribbons rise and fall.
ELEV=45
FLAT=$(awk -v e="$ELEV" 'BEGIN { printf "%.6f", sin(e * atan2(0, -1) / 180) }')
GAIN=0.35
"$IM" "$tmp/height.pgm" -blur 0x0.8 -shade 135x$ELEV \
    -function Polynomial "$GAIN,$(awk -v g="$GAIN" -v f="$FLAT" 'BEGIN { printf "%.6f", 0.5 - g * f }')" \
    "$tmp/emboss.png"

# Paper: fine grain on top of a soft, blotchy unevenness, all in light greys.
# The mix is done with fixed weights rather than -auto-level, so a few
# extreme noise pixels cannot squash the grain into invisibility.
"$IM" -size ${W}x${H} xc:gray50 -seed 7 \
    \( -clone 0 +noise Random -colorspace Gray -blur 0x0.5 \) \
    \( -clone 0 +noise Random -colorspace Gray -blur 0x10 -auto-level \) \
    -delete 0 \
    -fx '0.915 + 0.15*(u-0.5) + 0.05*(v-0.5)' \
    "$tmp/paper.png"

"$IM" "$tmp/paper.png" "$tmp/emboss.png" -compose LinearLight -composite \
    -colorspace Gray +dither -colors 256 \
    background.gif

# ---------------------------------------------------------------------------
# Icon
# ---------------------------------------------------------------------------
# The master drawing sits on a 32 unit grid with every edge on a whole unit,
# so 32, 64, 128 and 256 pixel renderings stay sharp.
cat > icon.svg <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <linearGradient id="title" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#3d8bff"/>
      <stop offset="1" stop-color="#0a1f7a"/>
    </linearGradient>
    <linearGradient id="body" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff"/>
      <stop offset="1" stop-color="#a8a8a8"/>
    </linearGradient>
    <linearGradient id="frame" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#dcdcdc"/>
      <stop offset="1" stop-color="#9a9a9a"/>
    </linearGradient>
  </defs>
  <!-- outer edge, then the grey frame inside it -->
  <rect x="1" y="2" width="30" height="28" fill="#4a4a4a"/>
  <rect x="2" y="3" width="28" height="26" fill="url(#frame)"/>
  <!-- title bar -->
  <rect x="3" y="4" width="26" height="5" fill="url(#title)"/>
  <!-- the four little buttons at its right end -->
  <rect x="13" y="5" width="3" height="3" fill="#e8262a"/>
  <rect x="17" y="5" width="3" height="3" fill="#28c23c"/>
  <rect x="21" y="5" width="3" height="3" fill="#f4dc1e"/>
  <rect x="25" y="5" width="3" height="3" fill="#22d2e6"/>
  <!-- body, with a thin dark line where it meets the frame -->
  <rect x="3" y="10" width="26" height="18" fill="#6e6e6e"/>
  <rect x="4" y="11" width="25" height="17" fill="url(#body)"/>
</svg>
EOF

# At 16 pixels the 32 unit drawing would smear, so this variant puts each
# edge on its own pixel.
cat > "$tmp/icon16.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <defs>
    <linearGradient id="title" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#3d8bff"/>
      <stop offset="1" stop-color="#0a1f7a"/>
    </linearGradient>
    <linearGradient id="body" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff"/>
      <stop offset="1" stop-color="#a8a8a8"/>
    </linearGradient>
  </defs>
  <rect x="0" y="1" width="16" height="14" fill="#5a5a5a"/>
  <rect x="1" y="2" width="14" height="4" fill="url(#title)"/>
  <rect x="3"  y="3" width="2" height="2" fill="#e8262a"/>
  <rect x="6"  y="3" width="2" height="2" fill="#28c23c"/>
  <rect x="9"  y="3" width="2" height="2" fill="#f4dc1e"/>
  <rect x="12" y="3" width="2" height="2" fill="#22d2e6"/>
  <rect x="1" y="6" width="14" height="8" fill="url(#body)"/>
</svg>
EOF

# The two small sizes are stored with a palette; the larger ones keep full
# colour and alpha.
"$RSVG" -w 16 -h 16 "$tmp/icon16.svg" -o "$tmp/icon16.png"
"$IM" "$tmp/icon16.png" +dither -colors 256 "${PNGOPTS[@]}" png8:icon16.png
"$RSVG" -w 32 -h 32 icon.svg -o "$tmp/icon32.png"
"$IM" "$tmp/icon32.png" +dither -colors 256 "${PNGOPTS[@]}" png8:icon32.png
for s in 48 64 128 256; do
    "$RSVG" -w $s -h $s icon.svg -o "$tmp/icon$s.png"
    "$IM" "$tmp/icon$s.png" "${PNGOPTS[@]}" icon$s.png
done

echo "wrote background.gif icon.svg icon16.png icon32.png icon48.png icon64.png icon128.png icon256.png"
