#!/usr/bin/env bash
# Draws the 16x16 button and status-bar pictures with ImageMagick. The PNGs
# are kept in the repository; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"

draw() { # name, then -draw primitives with their colours
    local name=$1; shift
    convert -size 16x16 xc:none "$@" -strip PNG32:"$name.png"
}

floppy=(-fill '#2f5fa8' -stroke '#1c3a66' -draw 'rectangle 1,1 14,14'
        -stroke none -fill white -draw 'rectangle 4,2 11,7'
        -fill '#1c3a66' -draw 'rectangle 9,3 10,6'
        -fill '#d0d0d0' -draw 'rectangle 4,10 11,14')
folder=(-fill '#e8b33c' -stroke '#9a6b10' -draw 'polygon 1,3 6,3 7,5 14,5 14,13 1,13')
page=(-fill white -stroke '#606060' -draw 'polygon 3,1 10,1 13,4 13,14 3,14'
      -fill '#c8c8c8' -draw 'polygon 10,1 10,4 13,4')
plus=(-stroke none -fill '#2a9a2a' -draw 'rectangle 9,6 11,15' -draw 'rectangle 6,9 14,11')
printer=(-fill '#f4f4f4' -stroke '#606060' -draw 'rectangle 4,1 11,6'
         -fill '#9a9a9a' -draw 'rectangle 1,6 14,11'
         -fill white -draw 'rectangle 4,10 11,14'
         -stroke none -fill '#2a9a2a' -draw 'point 12,8')
pencil=(-stroke '#d07a10' -strokewidth 3 -draw 'line 4,12 12,4'
        -stroke '#404040' -strokewidth 1 -draw 'line 2,14 3,13')

draw picSaveMultiPage -fill '#9ab4dc' -stroke '#1c3a66' -draw 'rectangle 3,0 15,12' "${floppy[@]}"
draw picPreviewSave "${floppy[@]}"
draw IconEditbar2 "${floppy[@]}"
draw picSaveAppend "${floppy[@]}" "${plus[@]}"
draw imgFolder "${folder[@]}"
draw IconEditbar1 "${folder[@]}" -fill '#f6d27a' -draw 'polygon 3,7 15,7 13,13 1,13'
draw IconEditbar0 "${page[@]}"
draw IconEditbar3 -stroke '#c02020' -strokewidth 3 -draw 'line 3,3 12,12' -draw 'line 12,3 3,12'
draw picDetailFolder -stroke none -fill '#2f5fa8' \
    -draw 'rectangle 1,2 3,4' -draw 'rectangle 1,6 3,8' -draw 'rectangle 1,10 3,12' \
    -fill '#404040' -draw 'rectangle 5,3 14,3' -draw 'rectangle 5,7 14,7' -draw 'rectangle 5,11 14,11'
draw picThumbnailFolder -fill '#7fa7e0' -stroke '#2f5fa8' \
    -draw 'rectangle 1,1 6,6' -draw 'rectangle 9,1 14,6' -draw 'rectangle 1,9 6,14' -draw 'rectangle 9,9 14,14'
draw picAddToQueue "${page[@]}" "${plus[@]}"
draw picBrowseSettings -fill none -stroke '#505050' -strokewidth 2 -draw 'circle 7.5,7.5 7.5,3.5' \
    -strokewidth 2 -draw 'line 7.5,0 7.5,2' -draw 'line 7.5,13 7.5,15' -draw 'line 0,7.5 2,7.5' \
    -draw 'line 13,7.5 15,7.5' -draw 'line 2.5,2.5 3.5,3.5' -draw 'line 11.5,11.5 12.5,12.5' \
    -draw 'line 2.5,12.5 3.5,11.5' -draw 'line 11.5,3.5 12.5,2.5'
draw picBrowseAbout -fill '#2f5fa8' -stroke none -draw 'circle 7.5,7.5 7.5,0.5' \
    -fill white -draw 'rectangle 7,3 8,4' -draw 'rectangle 7,6 8,12'
draw picPreviewView -fill '#dcecff' -stroke '#404040' -strokewidth 2 -draw 'circle 6,6 6,2' \
    -strokewidth 3 -draw 'line 9,9 14,14'
draw picPreviewPrevious -fill '#2f5fa8' -stroke none -draw 'polygon 11,2 11,13 3,7.5'
draw picPreviewNext -fill '#2f5fa8' -stroke none -draw 'polygon 4,2 4,13 12,7.5'
draw picPreviewType -fill '#9a9a9a' -stroke '#404040' -draw 'rectangle 1,1 9,9' \
    -fill '#f0c020' -draw 'rectangle 6,6 14,14'
draw IconReset -fill none -stroke '#2a7a2a' -strokewidth 2 -draw 'arc 2,2 13,13 200,520' \
    -stroke none -fill '#2a7a2a' -draw 'polygon 0,4 6,4 2,9'
draw IconOriginalImage -fill '#a8d0f8' -stroke '#404040' -draw 'rectangle 1,2 14,13' \
    -stroke none -fill '#3a9a3a' -draw 'polygon 2,12 6,7 9,10 11,8 13,12' \
    -fill '#f0c020' -draw 'circle 11,5 11,3.5'
draw picPreviewPrint "${printer[@]}"
draw picBatchPrint -fill '#f4f4f4' -stroke '#606060' -draw 'rectangle 6,0 13,4' "${printer[@]}"
draw picMetadataEdit "${pencil[@]}"
draw picMetadataAdd "${page[@]}" "${plus[@]}"
draw picPreviewEdit -fill '#a8d0f8' -stroke '#404040' -draw 'rectangle 0,3 10,13' "${pencil[@]}"
draw picTwainAcquire -fill '#b0b0b0' -stroke '#404040' -draw 'rectangle 1,6 14,12' \
    -draw 'line 1,8 14,8' -stroke none -fill '#2ac02a' -draw 'rectangle 11,10 12,10'
draw picCapture -fill '#dcecff' -stroke '#404040' -draw 'rectangle 1,1 14,11' \
    -fill '#606060' -draw 'rectangle 6,12 9,14' \
    -fill none -stroke '#c02020' -draw 'rectangle 4,4 10,8'
draw imgQueue -fill '#b07a3a' -stroke '#6a4010' -draw 'polygon 1,7 14,7 12,14 3,14' \
    -fill none -draw 'arc 3,1 12,12 180,360'
draw imgMetadata -fill '#f0c020' -stroke '#8a6a10' -draw 'polygon 1,8 8,1 14,1 14,7 7,14' \
    -fill white -draw 'circle 11,4 11,3'
